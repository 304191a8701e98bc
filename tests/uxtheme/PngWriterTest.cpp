/*
 * Writes small rasters as PNG files, reads one back pixel by pixel, and checks that refused or
 * failed writes throw CHostError and leave the folder as it was.
 */
#include "HostError.h"
#include "PngWriter.h"
#include "RasterTestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

TEST(PngWriterTest, RoundTripKeepsEveryPixel)
{
    testpaths::ScratchDir dir;
    // A 5x3 raster inside rows of 7 pixels: the stride is honoured.
    std::vector<std::uint32_t> vecPixels(7 * 3, 0xDEADBEEF);
    // The factors give each pixel its own colour, so swapped rows, columns or channels would show.
    // The largest values are 200, 200 and 120, so none spills into the next byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            vecPixels[y * 7 + x] = static_cast<std::uint32_t>((x * 50) << 16 | (y * 100) << 8 | (x + y) * 20);
    std::string sPath = dir.File("raster.png");
    WritePngFile(sPath, vecPixels.data(), 5, 3, 7);
    rastertest::Picture picture;
    ASSERT_TRUE(rastertest::ReadPng(sPath, picture));
    ASSERT_EQ(5, picture.nWidth);
    ASSERT_EQ(3, picture.nHeight);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(vecPixels[y * 7 + x], picture.vecPixels[y * 5 + x]) << x << "," << y;
}

TEST(PngWriterTest, FailuresAreClearAndLeaveTheOldFile)
{
    testpaths::ScratchDir dir;
    std::string sPath = dir.File("keep.png");
    testpaths::WriteFile(sPath, "old");
    std::uint32_t px = 0;
    // A width of 0 is refused before the existing file is touched.
    EXPECT_THROW(WritePngFile(sPath, &px, 0, 1, 1), CHostError);
    EXPECT_EQ("old", testpaths::ReadFile(sPath));
    try {
        WritePngFile(dir.File("no/such/folder/x.png"), &px, 1, 1, 1);
        ADD_FAILURE() << "no error";
    } catch (const CHostError& e) {
        // The message has to name the file that could not be written.
        EXPECT_NE(std::string(e.what()).find("x.png"), std::string::npos) << e.what();
    }
    BITMAP bm{};
    bm.bmBitsPixel = 8;
    EXPECT_THROW(WritePngFile(sPath, bm), CHostError);
    // Just keep.png may remain after the three failures.
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(dir.Path()), {})) << "no temporary left";
}
