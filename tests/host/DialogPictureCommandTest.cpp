// taskhost import --picture and --look: the dialog as it opens, written as a PNG and cancelled;
// and the pictures in docs/ are those the script makes now.
#include <gtest/gtest.h>

#include "DialogPictureCommandTest.h"

namespace {

using dialogtest::CountDifferences;
using dialogtest::HostRun;
using dialogtest::RunImport;
using testpaths::ReadFile;

// Runs the import command as a separate process and judges it by exit code, output and the PNG
// files it leaves. The first two tests work in a prepared scratch folder, one for pictures written
// and one for refused arguments; the last has the script draw the pictures afresh and compares
// them with those in docs/.
TEST(TaskHostDialogPicture, WritesTheDialogAsItOpensAndImportsNothing)
{
    if (!rastertest::HaveDialogFace())
        GTEST_SKIP() << "the dialog face (fonts-wine) is not installed";
    testpaths::ScratchDir dir;
    dialogtest::PrepareFolder(dir);
    // Taken before the first run: --remove would change this file if the import went through.
    std::string sBefore = ReadFile(dir.File("folder.json"));
    rastertest::Picture themed, classic;
    for (const char* szLook : {"themed", "classic"}) {
        SCOPED_TRACE(szLook);
        std::string sFile = std::string(szLook) + ".png";
        HostRun r =
            RunImport(dir, "--from folder.json --remove --look " + std::string(szLook) + " --picture " + sFile);
        ASSERT_EQ(r.nExit, 0) << r.sErr;
        EXPECT_EQ(r.sOut, "wrote " + sFile + "\n") << "no task list";
        // The loop stops here on an unreadable picture, since the size and look checks below need
        // both.
        ASSERT_TRUE(rastertest::ReadPng(dir.File(sFile), std::string(szLook) == "themed" ? themed : classic));
    }
    EXPECT_EQ(ReadFile(dir.File("folder.json")), sBefore) << "cancelled: nothing removed";
    // 250 x 187 dialog units at 6 x 13, with the frame and the caption.
    EXPECT_EQ(themed.nWidth, 375 + 6);
    // A dialog unit is a quarter of the base width and an eighth of the base height: 250 * 6 / 4 =
    // 375 and 187 * 13 / 8 = 303.875, rounded to 304. The frame adds 6 each way and the caption 19
    // to the height alone, which gives 381 x 329.
    EXPECT_EQ(themed.nHeight, 304 + 6 + 19);
    EXPECT_GT(CountDifferences(themed, classic, 0), 0) << "the looks differ in their check boxes";

    // A picture that cannot be written exits with 1, while the wrong arguments in the next test
    // exit with 2.
    HostRun r = RunImport(dir, "--from folder.json --picture missing/folder/d.png");
    EXPECT_EQ(r.nExit, 1);
    EXPECT_NE(r.sErr.find("missing/folder/d.png"), std::string::npos) << r.sErr;
}

TEST(TaskHostDialogPicture, RefusesWrongUse)
{
    testpaths::ScratchDir dir;
    dialogtest::PrepareFolder(dir);
    struct Case {
        const char* szArgs;
        int nExit;
        const char* szMessage;
    } const cases[] = {
        {"--look shiny --picture a.png", 2, "--look takes classic or themed"},
        {"--picture a.png --window", 2, "exclude each other"},
        {"--picture", 2, "needs a value"},
    };
    for (const Case& c : cases) {
        HostRun r = RunImport(dir, c.szArgs);
        EXPECT_EQ(r.nExit, c.nExit) << c.szArgs;
        EXPECT_NE(r.sErr.find(c.szMessage), std::string::npos) << c.szArgs << ": " << r.sErr;
    }
    // DISPLAY is given as empty, so the result does not hang on whether the tests run under a
    // desktop; empty counts as not set.
    HostRun r = RunImport(dir, "--from folder.json --window", "DISPLAY=");
    EXPECT_EQ(r.nExit, 2);
    EXPECT_NE(r.sErr.find("DISPLAY is not set"), std::string::npos) << r.sErr;
}

TEST(TaskHostDialogPicture, TheReadmePicturesAreCurrent)
{
    if (!rastertest::HaveDialogFace())
        GTEST_SKIP() << "the dialog face (fonts-wine) is not installed";
    testpaths::ScratchDir dir;
    // The script draws into the scratch folder, so docs/ stays as committed for the comparison.
    // The paths are quoted for the shell, and only standard output is dropped, so the script's
    // errors still show.
    std::string sCommand = testhost::Quote(std::string(TASKCONV_SOURCE_DIR) + "/scripts/make-docs-pictures.sh") +
                           " " + testhost::Quote(dir.Path().string()) + " " +
                           testhost::Quote(testpaths::BinDir().string()) + " >/dev/null";
    ASSERT_EQ(std::system(sCommand.c_str()), 0);
    for (const char* szName : {"dialog-themed.png", "dialog-classic.png"}) {
        SCOPED_TRACE(szName);
        rastertest::Picture now, committed;
        ASSERT_TRUE(rastertest::ReadPng(dir.Path() / szName, now));
        ASSERT_TRUE(rastertest::ReadPng(std::string(TASKCONV_SOURCE_DIR) + "/docs/" + szName, committed))
            << "run scripts/make-docs-pictures.sh";
        EXPECT_EQ(CountDifferences(now, committed, 8), 0)
            << "docs/ is out of date: run scripts/make-docs-pictures.sh";
    }
}

}  // namespace
