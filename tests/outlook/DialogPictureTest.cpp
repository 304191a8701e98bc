// The selection dialog as the window system paints it: its controls at the pixel rectangles of
// their dialog units, and a golden picture per look.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ControlDrawing.h"
#include "GdiDevice.h"
#include "GdiText.h"
#include "OutlookTestSupport.h"
#include "RasterTestSupport.h"

namespace {

using namespace outlooktest;

// The dialog's raster copied into a test raster.
std::unique_ptr<rastertest::CRaster> CopyRaster(HWND hDlg)
{
    platform::WindowSurface s;
    if (!platform::PaintDialog(hDlg) || !platform::GetDialogRaster(hDlg, &s))
        return nullptr;
    auto pRaster = std::make_unique<rastertest::CRaster>(s.nWidth, s.nHeight);
    for (int y = 0; y < s.nHeight; ++y)
        for (int x = 0; x < s.nWidth; ++x) {
            std::uint32_t px = s.pBits[static_cast<size_t>(y) * s.nStride + x];
            platform::SetPixel(pRaster->Dc(), x, y, RGB(px >> 16 & 0xFF, px >> 8 & 0xFF, px & 0xFF));
        }
    return pRaster;
}

class DialogPicture : public OutlookFixture {
protected:
    void SetUp() override
    {
        if (!rastertest::HaveFont())
            GTEST_SKIP() << "no face for the dialog font is installed";
        OutlookFixture::SetUp();
        platform::UseFontMetricsForDialogBaseUnits();
        AddTasks({{"E1", "Write the agenda"}, {"E2", "Book the venue"}, {"E3", "Call the printer"}});
    }
    void TearDown() override
    {
        platform::SetDialogBaseUnitsProvider(nullptr);
        ::unsetenv("TASKCONV_UXTHEME_APPPROPS");
    }
};

TEST_F(DialogPicture, ControlsLieAtThePixelRectanglesOfTheirDialogUnits)
{
    if (!rastertest::HaveDialogFace())
        GTEST_SKIP() << "the dialog face (fonts-wine) is not installed: the layout is measured with it";
    m_driver.Then([](HWND hDlg) {
        platform::DialogState d = platform::DescribeDialog(hDlg);
        // The platform's own base units for "MS Sans Serif" 8 points.
        ASSERT_EQ(d.baseUnits.cx, 6);
        ASSERT_EQ(d.baseUnits.cy, 13);
        EXPECT_EQ(d.rcPixels.right - d.rcPixels.left, 375);  // 250 * 6 / 4
        EXPECT_EQ(d.rcPixels.bottom - d.rcPixels.top, 304);  // 187 * 13 / 8
        for (const platform::ControlState& c : d.controls) {
            RECT rc = c.rcDialogUnits;
            platform::MapDialogRect(&rc, 6, 13);
            EXPECT_EQ(c.rcPixels.left, rc.left) << c.nID;
            EXPECT_EQ(c.rcPixels.top, rc.top) << c.nID;
            EXPECT_EQ(c.rcPixels.right, rc.right) << c.nID;
            EXPECT_EQ(c.rcPixels.bottom, rc.bottom) << c.nID;
        }
        auto pRaster = CopyRaster(hDlg);
        ASSERT_TRUE(pRaster);
        RECT rcClient{};
        ASSERT_TRUE(platform::GetDialogFrame(hDlg, nullptr, nullptr, &rcClient));
        auto at = [&](int nID, int dx, int dy) {
            const RECT& rc = d.Control(nID)->rcPixels;
            int x = rcClient.left + (dx >= 0 ? rc.left + dx : rc.right + dx);
            int y = rcClient.top + (dy >= 0 ? rc.top + dy : rc.bottom + dy);
            return pRaster->At(x, y);
        };
        const COLORREF crFace = platform::GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(at(IDOK, 0, 0), RGB(0, 0, 0)) << "the default button's frame at its corner";
        EXPECT_EQ(at(IDOK, -1, -1), RGB(0, 0, 0));
        EXPECT_EQ(at(IDOK, -1, 0) == crFace, false);
        EXPECT_NE(at(IDCANCEL, 0, 0), RGB(0, 0, 0)) << "Cancel has no default frame";
        EXPECT_EQ(at(IDC_TASKLIST, 0, 0), platform::GetSysColor(COLOR_BTNSHADOW)) << "the list's sunken edge";
        EXPECT_EQ(at(IDC_TASKLIST, -1, -1), platform::GetSysColor(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(at(IDC_TASKLIST, 2, 2), platform::GetSysColor(COLOR_WINDOW)) << "the first entry starts inside it";
        EXPECT_EQ(at(IDC_TASKLIST, -16, 4), platform::GetSysColor(COLOR_BTNFACE)) << "the scroll bar's arrow";
        EXPECT_EQ(at(IDC_STATIC, 0, 0) == crFace, true);
        // The etched line: shadow over highlight at the top of its rectangle (the second static).
        const platform::ControlState* pLine = nullptr;
        for (const auto& c : d.controls)
            if (c.nID == IDC_STATIC && (c.dwStyle & SS_TYPEMASK) == SS_ETCHEDHORZ)
                pLine = &c;
        ASSERT_TRUE(pLine);
        EXPECT_EQ(pRaster->At(rcClient.left + pLine->rcPixels.left + 10, rcClient.top + pLine->rcPixels.top),
                  platform::GetSysColor(COLOR_BTNSHADOW));
        // The option's classic box, vertically centred at its left.
        const RECT& rcOption = d.Control(IDC_REMOVEOUTLOOKTASKS)->rcPixels;
        int yBox =
            rcClient.top + rcOption.top + (rcOption.bottom - rcOption.top - platform::CLASSIC_CHECKBOX_SIZE) / 2;
        EXPECT_EQ(pRaster->At(rcClient.left + rcOption.left, yBox), platform::GetSysColor(COLOR_BTNSHADOW));
    });
    Import();
}

// No label of the dialog is clipped: each text, measured with the template's font, fits the room
// its control gives it at the pixel rectangle the dialog maps (a check box's label starts after
// its box; a push button keeps its 3-pixel frame and bevel).
TEST_F(DialogPicture, EveryLabelFitsItsControl)
{
    if (!rastertest::HaveDialogFace())
        GTEST_SKIP() << "the dialog face (fonts-wine) is not installed: the layout is measured with it";
    m_driver.Then([](HWND hDlg) {
        const platform::DialogState d = platform::DescribeDialog(hDlg);
        HFONT hFont =
            platform::CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        ASSERT_TRUE(hFont);
        rastertest::CRaster probe(1, 1);
        HGDIOBJ hOld = platform::SelectObject(probe.Dc(), hFont);
        int nLabels = 0;
        for (const platform::ControlState& c : d.controls) {
            if (c.sText.empty())
                continue;
            SCOPED_TRACE(c.sText);
            ++nLabels;
            RECT rcText{0, 0, 0, 0};
            platform::DrawText(probe.Dc(), c.sText.c_str(), -1, &rcText, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
            int nRoom = c.rcPixels.right - c.rcPixels.left;
            if (c.sClass == "Button" && (c.dwStyle & 0xF) == BS_AUTOCHECKBOX)
                nRoom -= platform::CLASSIC_CHECKBOX_SIZE + platform::CLASSIC_CHECKBOX_TEXT_GAP;
            else if (c.sClass == "Button")
                nRoom -= 2 * 3;
            EXPECT_LE(rcText.right, nRoom) << "the label is clipped";
            EXPECT_LE(rcText.bottom, c.rcPixels.bottom - c.rcPixels.top) << "the label is cut at its foot";
        }
        EXPECT_EQ(nLabels, 4) << "OK, Cancel, the list's label and the option";
        platform::SelectObject(probe.Dc(), hOld);
        platform::DeleteObject(hFont);
    });
    Import();
}

TEST_F(DialogPicture, EachLookMatchesItsGoldenPicture)
{
    if (!rastertest::HaveDialogFace())
        GTEST_SKIP() << "the dialog face (fonts-wine) is not installed: the layout is measured with it";
    for (const char* szLook : {"themed", "classic"}) {
        SCOPED_TRACE(szLook);
        if (std::string(szLook) == "classic")
            ::setenv("TASKCONV_UXTHEME_APPPROPS", "1", 1);
        platform::CScriptedWindowDriver driver;
        driver.Then([&](HWND hDlg) {
            auto pRaster = CopyRaster(hDlg);
            ASSERT_TRUE(pRaster);
            EXPECT_EQ(std::string(), rastertest::CompareWithGolden(*pRaster, std::string("dialog-") + szLook, 8));
        });
        platform::CScopedWindowDriver scoped(&driver);
        COutlookImporter importer;
        CRecordingTaskTree tree;
        EXPECT_FALSE(importer.Import("", &tree));
    }
}

// In the dialog itself (not only in a list alone), the styled boxes have room: each entry is at
// least the check height + 2 high, so no box overlaps the next, and no pixel of the image list's
// mask colour, nor of a blend with it, is left around a box.
TEST_F(DialogPicture, TheThemedListHasRoomForItsBoxesAndNoMaskColourShows)
{
    platform::CScriptedWindowDriver driver;
    driver.Then([&](HWND hDlg) {
        const platform::DialogState d = platform::DescribeDialog(hDlg);
        const platform::ControlState* pList = d.Control(IDC_TASKLIST);
        ASSERT_TRUE(pList);
        // The stand-in's box is 15 pixels, its image 17 with the margin.
        EXPECT_GE(pList->nItemHeight, 17 + 2);
        auto pRaster = CopyRaster(hDlg);
        ASSERT_TRUE(pRaster);
        int nMask = 0;
        for (int y = 0; y < pRaster->Height(); ++y)
            for (int x = 0; x < pRaster->Width(); ++x) {
                COLORREF cr = platform::GetPixel(pRaster->Dc(), x, y);
                // Pure red is the mask; (202, 32, 40) is the box's frame blended with it. Nothing
                // else in the dialog is red at all.
                nMask += GetRValue(cr) > 150 && GetGValue(cr) < 80 && GetBValue(cr) < 80;
            }
        EXPECT_EQ(nMask, 0);
    });
    platform::CScopedWindowDriver scoped(&driver);
    COutlookImporter importer;
    CRecordingTaskTree tree;
    EXPECT_FALSE(importer.Import("", &tree));
}

// Without a driver that asks for pictures nothing is painted: the scripted runs stay as they were.
TEST_F(DialogPicture, NothingIsPaintedUnlessADriverAsks)
{
    m_driver.Then([](HWND hDlg) {
        platform::WindowSurface s;
        EXPECT_FALSE(platform::GetDialogRaster(hDlg, &s));
    });
    Import();
}

}  // namespace
