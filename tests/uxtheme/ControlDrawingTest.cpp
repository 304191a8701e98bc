/*
 * Draws the classic controls into a raster in memory, then checks single pixels, counts of a
 * colour and, for a whole dialog, a golden picture. CRaster supplies the device context to draw on
 * and reads the pixels back. For the dialog, template units are first mapped to pixels with the
 * font's base units and then moved into the client area of the drawn frame. Checks that depend on
 * the dialog face run only where it is installed.
 */
#include "ControlDrawing.h"
#include "GdiDevice.h"
#include "GdiText.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using rastertest::CRaster;

namespace {

// Takes a position and a size as a template has them, and maps the edges. x counts in quarters of
// base.cx and y in eighths of base.cy: with a base of 6 by 13, 40 units are 60 pixels across and
// 65 down.
RECT Dlu(const SIZE& base, int x, int y, int cx, int cy)
{
    RECT rc{x, y, x + cx, y + cy};
    MapDialogRect(&rc, base.cx, base.cy);
    return rc;
}

// Only the left and top of the second rectangle count; the size of the first is kept.
RECT Offset(RECT rc, const RECT& by)
{
    return RECT{rc.left + by.left, rc.top + by.top, rc.right + by.left, rc.bottom + by.top};
}

}  // namespace

TEST(ControlDrawingTest, ClassicPiecesHaveTheirFramesAndFaces)
{
    CRaster r(60, 40, GetSysColor(COLOR_BTNFACE));
    DrawClassicCheckBox(r.Dc(), 2, 2, 1);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), r.At(2, 2));
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), r.At(3, 3));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), r.At(14, 14)) << "13x13 box";
    EXPECT_EQ(RGB(255, 255, 255), r.At(4, 4));
    // The counted area is the face inside the two-pixel frame, columns and rows 4 to 12, so the
    // frame's own colours cannot enter the count.
    EXPECT_EQ(21, r.Count(RGB(0, 0, 0), RECT{4, 4, 13, 13})) << "the classic 7x7 mark";
    DrawClassicCheckBox(r.Dc(), 20, 2, 0);
    EXPECT_EQ(0, r.Count(RGB(0, 0, 0), RECT{22, 4, 31, 13}));

    RECT rcButton{0, 20, 40, 40};
    DrawPushButton(r.Dc(), rcButton, nullptr, true, false);
    EXPECT_EQ(RGB(0, 0, 0), r.At(0, 20)) << "the default button's black frame";
    // The default button's black frame takes the outermost pixel, so its raised edge starts one
    // pixel further in.
    EXPECT_EQ(GetSysColor(COLOR_3DLIGHT), r.At(1, 21));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), r.At(20, 30));

    RECT rcLine{0, 16, 60, 18};
    DrawEtchedHorizontalLine(r.Dc(), rcLine);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), r.At(45, 16));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), r.At(45, 17));
}

TEST(ControlDrawingTest, ScrollThumbFollowsPageAndPosition)
{
    RECT rc{0, 0, 16, 116};  // an 84-pixel track between the arrows
    // Positions 0 to 9 are ten lines and the page holds ten, so the rectangle comes back empty.
    EXPECT_EQ(0, GetVerticalScrollThumbRect(rc, 0, 9, 10, 0).bottom) << "all visible: no thumb";
    RECT rcTop = GetVerticalScrollThumbRect(rc, 0, 19, 10, 0);
    EXPECT_EQ(16, rcTop.top);
    // The page is 10 of 20 lines, so the thumb takes half of the 84 pixels.
    EXPECT_EQ(16 + 42, rcTop.bottom);
    RECT rcEnd = GetVerticalScrollThumbRect(rc, 0, 19, 10, 10);
    // The last position is 20 - 10 = 10. There the thumb ends at 116 - 16 = 100, where the lower
    // arrow begins; a position of 99 is taken as 10.
    EXPECT_EQ(100, rcEnd.bottom);
    EXPECT_EQ(rcEnd.top, GetVerticalScrollThumbRect(rc, 0, 19, 10, 99).top) << "clamped";
}

TEST(ControlDrawingTest, CheckListEntryHelpers)
{
    // Green is none of the expected colours, so a pixel left undrawn would show.
    CRaster r(80, 16, RGB(0, 255, 0));
    RECT rcItem{0, 0, 80, 16};
    DrawCheckListCheck(r.Dc(), rcItem, 1, true);
    EXPECT_EQ(RGB(255, 255, 255), r.At(0, 0)) << "box column in the window colour";
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), r.At(1, 1));
    RECT rcText{CLASSIC_CHECKLIST_CHECK_AREA, 0, 80, 16};
    DrawCheckListText(r.Dc(), rcText, "x", true, true, false);
    // The far corner of the text area lies clear of the single letter and so shows the background.
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), r.At(79, 0));
    DrawCheckListText(r.Dc(), rcText, "x", true, false, false);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), r.At(79, 0)) << "a disabled list shows no selection";
    if (rastertest::HaveDialogFace()) {
        EXPECT_EQ(14, GetCheckListMinItemHeight(r.Dc())) << "tmHeight 13 + 1";
    }
}

// The selection dialog as the classic look draws it, at the pixel rectangles of its template.
TEST(ControlDrawingTest, ClassicDialogPicture)
{
    if (!rastertest::HaveDialogFace())
        GTEST_SKIP() << "the dialog face (fonts-wine) is not installed";
    HFONT hFont = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    // The base units must be known before the size of the real raster can be worked out, so the
    // font is measured on a raster of one pixel.
    CRaster probe(1, 1);
    HGDIOBJ hOldProbe = SelectObject(probe.Dc(), hFont);
    SIZE base{};
    ASSERT_TRUE(GetFontDialogBaseUnits(probe.Dc(), &base));
    SelectObject(probe.Dc(), hOldProbe);

    RECT rcClientSize = Dlu(base, 0, 0, 250, 187);
    const int f = CLASSIC_DIALOG_FRAME;
    // The frame counts on both sides, and one more row goes to the caption. GetDialogFrameLayout
    // has to take off the same amounts, which the two checks on rcClient confirm.
    RECT rcWindow{0, 0, rcClientSize.right + 2 * f, rcClientSize.bottom + 2 * f + CLASSIC_CAPTION_HEIGHT + 1};
    // Magenta is used by no part of the dialog, so a single pixel of it left at the end means a
    // gap in the drawing.
    CRaster r(rcWindow.right, rcWindow.bottom, RGB(255, 0, 255));
    HDC hdc = r.Dc();
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    DrawDialogFrame(hdc, rcWindow, "Import Tasks from Outlook");
    RECT rcClient = GetDialogFrameLayout(rcWindow).rcClient;
    EXPECT_EQ(rcClientSize.right, rcClient.right - rcClient.left);
    EXPECT_EQ(rcClientSize.bottom, rcClient.bottom - rcClient.top);

    DrawPushButton(hdc, Offset(Dlu(base, 137, 166, 50, 14), rcClient), "OK", true, true);
    DrawPushButton(hdc, Offset(Dlu(base, 193, 166, 50, 14), rcClient), "Cancel", false, false);
    DrawStaticText(hdc, Offset(Dlu(base, 7, 7, 236, 8), rcClient), "&Select tasks to import");
    RECT rcList = Offset(Dlu(base, 7, 18, 236, 122), rcClient);
    // The rectangle inside the border is what the fill, the scroll bar and the entries are all
    // placed in.
    RECT rcInside = DrawListBoxBorder(hdc, rcList);
    FillRect(hdc, &rcInside, GetSysColorBrush(COLOR_WINDOW));
    RECT rcBar{rcInside.right - CLASSIC_SCROLLBAR_WIDTH, rcInside.top, rcInside.right, rcInside.bottom};
    DrawVerticalScrollBar(hdc, rcBar, 0, 29, 14, 0);
    const char* const szEntries[] = {"Book the venue", "Call the printer", "Write the agenda"};
    int nHeight = GetCheckListMinItemHeight(hdc);
    for (int i = 0; i < 3; ++i) {
        RECT rcItem{rcInside.left, rcInside.top + i * nHeight, rcBar.left, rcInside.top + (i + 1) * nHeight};
        // The three entries cover the states: the first checked, selected and focused, the second
        // unchecked, the third only checked.
        DrawCheckListCheck(hdc, rcItem, i != 1, true);
        RECT rcText{rcItem.left + CLASSIC_CHECKLIST_CHECK_AREA, rcItem.top, rcItem.right, rcItem.bottom};
        DrawCheckListText(hdc, rcText, szEntries[i], i == 0, true, i == 0);
    }
    DrawCheckBoxButton(hdc, Offset(Dlu(base, 7, 144, 149, 10), rcClient),
                       "&Remove tasks from Outlook after importing", 0, false);
    DrawEtchedHorizontalLine(hdc, Offset(Dlu(base, 7, 159, 236, 1), rcClient));
    // A font must not be deleted while it is selected into a device context.
    SelectObject(hdc, hOld);
    DeleteObject(hFont);

    EXPECT_EQ(0, r.Count(RGB(255, 0, 255))) << "the frame covers the whole window";
    EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), r.At(f, f));
    // An empty answer means the pictures match; otherwise the text appears in the failure.
    EXPECT_EQ(std::string(), rastertest::CompareWithGolden(r, "classic-dialog"));
}
