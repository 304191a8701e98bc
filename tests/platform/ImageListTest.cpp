/*
 * Checks image lists by cutting a hand-drawn strip into cells and drawing them onto a green
 * raster, where the green left over shows which pixels stayed transparent. The strip uses red as
 * the mask colour: a list created with ILC_MASK leaves red pixels out, one without it paints them.
 * Image indices run on across Add calls, and the handle of a destroyed list is refused.
 */
#include "GdiDevice.h"
#include "ImageList.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using rastertest::CRaster;

namespace {

constexpr COLORREF kMask = RGB(255, 0, 0);

// A strip of three 4x3 cells plus two extra columns: cell i has a centre pixel of colour i+1 on
// the mask colour, cell 2 also a black pixel.
HBITMAP MakeStrip(CRaster& strip)
{
    // The centres lie at x = 1, 5 and 9 with blue 50, 100 and 150, so each drawn cell can be told
    // by its colour.
    for (int i = 0; i < 3; ++i)
        SetPixel(strip.Dc(), i * 4 + 1, 1, RGB(0, 0, 50 * (i + 1)));
    SetPixel(strip.Dc(), 8, 0, RGB(0, 0, 0));
    return strip.Bitmap();
}

}  // namespace

TEST(ImageListTest, AddMaskedCutsTheStripAndDrawLeavesMaskColourPixelsAlone)
{
    CRaster strip(14, 3, kMask);
    MakeStrip(strip);
    CImageList images;
    ASSERT_TRUE(images.Create(4, 3, ILC_COLOR32 | ILC_MASK, 0, 1));
    EXPECT_FALSE(images.Create(4, 3, ILC_COLOR32 | ILC_MASK, 0, 1)) << "already holds a list";
    EXPECT_EQ(0, images.Add(strip.Bitmap(), kMask));
    EXPECT_EQ(3, images.GetImageCount()) << "the partial cell at the right is dropped";
    EXPECT_EQ(3, images.Add(strip.Bitmap(), kMask)) << "grows by the new images";
    EXPECT_EQ(6, ImageList_GetImageCount(images));

    IMAGEINFO info{};
    ASSERT_TRUE(images.GetImageInfo(2, &info));
    EXPECT_EQ(8, info.rcImage.left);
    EXPECT_EQ(12, info.rcImage.right);
    EXPECT_EQ(3, info.rcImage.bottom - info.rcImage.top);
    EXPECT_NE(nullptr, info.hbmMask);
    EXPECT_FALSE(images.GetImageInfo(6, &info));

    for (UINT nStyle : {ILD_TRANSPARENT, ILD_NORMAL}) {
        CRaster target(6, 5, RGB(0, 255, 0));
        for (int i = 0; i < 3; ++i) {
            CRaster cell(6, 5, RGB(0, 255, 0));
            ASSERT_TRUE(images.Draw(cell.Dc(), i, POINT{1, 1}, nStyle));
            EXPECT_EQ(RGB(0, 0, 50 * (i + 1)), cell.At(2, 2));
            EXPECT_EQ(0, cell.Count(kMask)) << "the mask colour is transparent";
            // 30 pixels less the centre one leave 29 green; cell 2 also loses one to its black
            // pixel, so 28.
            EXPECT_EQ(i == 2 ? 28 : 29, cell.Count(RGB(0, 255, 0)));
        }
    }
    EXPECT_FALSE(images.Draw(nullptr, 0, POINT{0, 0}, ILD_TRANSPARENT));
    EXPECT_FALSE(ImageList_Draw(images, 7, nullptr, 0, 0, ILD_TRANSPARENT));
    // The raw handle is kept first: DeleteImageList clears the member, and the stale value is
    // needed to check that it is refused.
    HIMAGELIST hList = images.GetSafeHandle();
    EXPECT_TRUE(images.DeleteImageList());
    EXPECT_EQ(nullptr, images.m_hImageList);
    EXPECT_EQ(0, ImageList_GetImageCount(hList));
    EXPECT_FALSE(ImageList_Destroy(hList));
}

TEST(ImageListTest, WithoutMaskEveryPixelIsDrawn)
{
    CRaster strip(8, 3, kMask);
    HIMAGELIST hList = ImageList_Create(4, 3, ILC_COLOR32, 2, 1);
    ASSERT_NE(nullptr, hList);
    EXPECT_EQ(0, ImageList_AddMasked(hList, strip.Bitmap(), kMask));
    CRaster target(4, 3, RGB(0, 255, 0));
    ImageList_Draw(hList, 1, target.Dc(), 0, 0, ILD_TRANSPARENT);
    // Image 1 covers the 4 x 3 target in full, so 12 red pixels.
    EXPECT_EQ(12, target.Count(kMask));
    ImageList_Destroy(hList);
    EXPECT_EQ(nullptr, ImageList_Create(0, 3, ILC_COLOR32, 0, 1));
}
