/*
 * Paints the classic look of dialog controls, scroll bars, check list rows and dialog frames with
 * GDI calls on a DC the caller supplies. State such as pressed, focused or enabled arrives as
 * arguments, and nothing is kept between calls. Rectangles come from GetVerticalScrollThumbRect
 * and GetDialogFrameLayout, which need no DC, and the painting functions use the same results.
 * Labels go through DrawControlText or a TextState, so the DC's text colours and background mode
 * come back as they were. Within a function, later steps paint over earlier ones: fill first, then
 * edges and text, the focus rectangle last.
 */
#include "ControlDrawing.h"

#include "GdiDevice.h"
#include "GdiText.h"

#include <algorithm>

namespace platform {
namespace {

// Restores a DC's text attributes when the drawing function returns.
class TextState {
public:
    // Transparent mode keeps the background of the text cells from covering the face or highlight
    // already painted.
    TextState(HDC hdc, COLORREF crText) : m_hdc(hdc)
    {
        m_crText = SetTextColor(hdc, crText);
        m_crBk = GetBkColor(hdc);
        m_nBkMode = SetBkMode(hdc, TRANSPARENT);
    }
    ~TextState()
    {
        SetTextColor(m_hdc, m_crText);
        SetBkColor(m_hdc, m_crBk);
        // SetBkMode reports failure as 0, which is no valid mode, so OPAQUE, the default of a DC,
        // goes back instead.
        SetBkMode(m_hdc, m_nBkMode ? m_nBkMode : OPAQUE);
    }
    // A copy would restore the attributes a second time, perhaps after someone else had changed
    // them.
    TextState(const TextState&) = delete;
    TextState& operator=(const TextState&) = delete;

private:
    HDC m_hdc;
    COLORREF m_crText;
    COLORREF m_crBk;
    int m_nBkMode;
};

// System colour brushes belong to the system, so no DeleteObject follows.
void Fill(HDC hdc, const RECT& rc, int nColor) { FillRect(hdc, &rc, GetSysColorBrush(nColor)); }

void Pixel(HDC hdc, int x, int y, int nColor) { SetPixel(hdc, x, y, GetSysColor(nColor)); }

// Text of a disabled control: highlight one pixel down-right under the shadow.
void DrawControlText(HDC hdc, RECT rc, const char* szText, UINT nFormat, bool bEnabled, int nColor = COLOR_BTNTEXT)
{
    if (!szText || !*szText)
        return;
    if (bEnabled) {
        TextState state(hdc, GetSysColor(nColor));
        DrawTextA(hdc, szText, -1, &rc, nFormat);
        return;
    }
    {
        // This block ends before the next TextState starts, so the second one saves the DC's own
        // colours and not the highlight. The highlight comes first because the shadow text has to
        // lie on top of it.
        TextState state(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT rcShift{rc.left + 1, rc.top + 1, rc.right + 1, rc.bottom + 1};
        DrawTextA(hdc, szText, -1, &rcShift, nFormat);
    }
    TextState state(hdc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextA(hdc, szText, -1, &rc, nFormat);
}

// The classic check mark, 7x7, drawn 3 pixels inside the box.
constexpr const char* kCheckMark[7] = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};

// An arrow of a scroll bar button, pointing up or down, centred in rc.
void DrawArrow(HDC hdc, const RECT& rc, bool bUp, bool bEnabled)
{
    int cx = (rc.left + rc.right) / 2;
    int cy = (rc.top + rc.bottom) / 2;
    auto put = [&](int x, int y, int nColor) { Pixel(hdc, x, y, nColor); };
    // Row 0 is the one-pixel tip and row 3 the base, 7 pixels wide. Pointing up, the rows run from
    // cy - 2 down to cy + 1; pointing down, from cy + 1 up to cy - 2.
    for (int row = 0; row < 4; ++row) {
        int y = bUp ? cy - 2 + row : cy + 1 - row;
        for (int dx = -row; dx <= row; ++dx) {
            if (!bEnabled)
                put(cx + dx + 1, y + 1, COLOR_BTNHIGHLIGHT);
            put(cx + dx, y, bEnabled ? COLOR_BTNTEXT : COLOR_BTNSHADOW);
        }
    }
}

void DrawRaisedButton(HDC hdc, const RECT& rc)
{
    // DrawEdge takes a rectangle it may change, hence the copy of the const argument.
    RECT r = rc;
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

}  // namespace

void DrawPushButton(HDC hdc, const RECT& rc, const char* szText, bool bDefault, bool bFocused, bool bPressed,
                    bool bEnabled)
{
    RECT r = rc;
    // The default frame takes the outermost pixel and everything else moves inside it: a button of
    // 0,0,75,23 goes on with 1,1,74,22.
    if (bDefault) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    // A pressed button is flat, a one-pixel shadow frame around the face. Its label moves one
    // pixel right and down below, which gives the impression of depth.
    if (bPressed) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT rcFace{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        Fill(hdc, rcFace, COLOR_BTNFACE);
    } else {
        DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    RECT rcText{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    if (bPressed)
        rcText = RECT{rcText.left + 1, rcText.top + 1, rcText.right + 1, rcText.bottom + 1};
    DrawControlText(hdc, rcText, szText, DT_CENTER | DT_VCENTER | DT_SINGLELINE, bEnabled);
    if (bFocused) {
        RECT rcFocus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        DrawFocusRect(hdc, &rcFocus);
    }
}

void DrawStaticText(HDC hdc, const RECT& rc, const char* szText, bool bEnabled)
{
    // Without DT_NOPREFIX an ampersand in the text underlines the next character instead of being
    // shown.
    DrawControlText(hdc, rc, szText, DT_LEFT | DT_WORDBREAK, bEnabled, COLOR_WINDOWTEXT);
}

void DrawEtchedHorizontalLine(HDC hdc, const RECT& rc)
{
    // Only the top two pixel rows of rc are painted, however tall it is.
    RECT rcShadow{rc.left, rc.top, rc.right, rc.top + 1};
    RECT rcLight{rc.left, rc.top + 1, rc.right, rc.top + 2};
    Fill(hdc, rcShadow, COLOR_BTNSHADOW);
    Fill(hdc, rcLight, COLOR_BTNHIGHLIGHT);
}

void DrawClassicCheckBox(HDC hdc, int x, int y, int nCheck, bool bEnabled)
{
    RECT r{x, y, x + CLASSIC_CHECKBOX_SIZE, y + CLASSIC_CHECKBOX_SIZE};
    // BF_ADJUST shrinks r to the inside of the sunken edge; without it the fill below would paint
    // over that edge.
    DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    Fill(hdc, r, bEnabled && nCheck != 2 ? COLOR_WINDOW : COLOR_BTNFACE);
    // 1 is checked and 2 the greyed third state; any other value leaves the box empty. State 2 has
    // the button face behind it and a shadow-coloured mark even when the control is enabled.
    if (nCheck != 1 && nCheck != 2)
        return;
    int nColor = nCheck == 1 && bEnabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW;
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i)
            if (kCheckMark[j][i] == '#')
                Pixel(hdc, x + 3 + i, y + 3 + j, nColor);
}

void DrawCheckBoxButton(HDC hdc, const RECT& rc, const char* szText, int nCheck, bool bFocused, bool bEnabled)
{
    int yBox = rc.top + (rc.bottom - rc.top - CLASSIC_CHECKBOX_SIZE) / 2;
    DrawClassicCheckBox(hdc, rc.left, yBox, nCheck, bEnabled);
    RECT rcText{rc.left + CLASSIC_CHECKBOX_SIZE + CLASSIC_CHECKBOX_TEXT_GAP, rc.top, rc.right, rc.bottom};
    DrawControlText(hdc, rcText, szText, DT_LEFT | DT_VCENTER | DT_SINGLELINE, bEnabled);
    // The focus rectangle hugs the text, not the control. DT_CALCRECT only measures, so the
    // vertical centring is worked out again here: text 13 high in a row from 0 to 20 starts at 3,
    // and the rectangle runs from 2 to 17. Its right side stops at the control's edge when the
    // text is longer.
    if (bFocused && szText && *szText) {
        RECT rcCalc = rcText;
        DrawTextA(hdc, szText, -1, &rcCalc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
        int nHeight = rcCalc.bottom - rcCalc.top;
        int yText = rcText.top + (rcText.bottom - rcText.top - nHeight) / 2;
        RECT rcFocus{rcText.left - 1, yText - 1, std::min(rcCalc.right + 1, rc.right), yText + nHeight + 1};
        DrawFocusRect(hdc, &rcFocus);
    }
}

RECT DrawListBoxBorder(HDC hdc, const RECT& rc)
{
    // The caller gets back what lies inside the edge, the area left for the items.
    RECT r = rc;
    DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    return r;
}

// Gives the thumb in the coordinates of rc, or an all-zero rectangle when there is none: no page
// size, everything fits on one page, or a track too short. The arrow buttons are squares as high
// as the bar is wide, and the track lies between them.
RECT GetVerticalScrollThumbRect(const RECT& rc, int nMin, int nMax, int nPage, int nPos)
{
    int nWidth = rc.right - rc.left;
    int nTrackTop = rc.top + nWidth, nTrackBottom = rc.bottom - nWidth;
    int nTrack = nTrackBottom - nTrackTop;
    // In 64 bits, since nMax - nMin + 1 can exceed an int.
    long long nRange = static_cast<long long>(nMax) - nMin + 1;
    if (nPage <= 0 || nRange <= 0 || nPage >= nRange || nTrack <= 0)
        return RECT{0, 0, 0, 0};
    // For a bar 16 wide and 132 high, range 0 to 99, page 25 and position 30, the track is 100
    // pixels from 16 to 116, the thumb 25 high, and its top 16 + 75 * 30 / 75 = 46. At position 75
    // or beyond it ends at 116, flush with the lower button.
    int nThumb = std::max(8, static_cast<int>(nTrack * static_cast<long long>(nPage) / nRange));
    if (nThumb > nTrack)
        return RECT{0, 0, 0, 0};
    // At least 1, because a page as large as the range has already returned; the division below
    // relies on it.
    long long nScrollable = nRange - nPage;
    long long nAt = std::clamp<long long>(static_cast<long long>(nPos) - nMin, 0, nScrollable);
    int y = nTrackTop + static_cast<int>((nTrack - nThumb) * nAt / nScrollable);
    return RECT{rc.left, y, rc.right, y + nThumb};
}

void DrawVerticalScrollBar(HDC hdc, const RECT& rc, int nMin, int nMax, int nPage, int nPos, bool bEnabled)
{
    int nWidth = rc.right - rc.left;
    RECT rcUp{rc.left, rc.top, rc.right, rc.top + nWidth};
    RECT rcDown{rc.left, rc.bottom - nWidth, rc.right, rc.bottom};
    RECT rcThumb = GetVerticalScrollThumbRect(rc, nMin, nMax, nPage, nPos);
    // Without a thumb there is nothing to scroll, so the arrows are greyed even on an enabled bar.
    bool bActive = bEnabled && rcThumb.bottom > rcThumb.top;
    // The track: a checkerboard of highlight and face.
    for (int y = rcUp.bottom; y < rcDown.top; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            Pixel(hdc, x, y, ((x + y) & 1) ? COLOR_BTNFACE : COLOR_BTNHIGHLIGHT);
    DrawRaisedButton(hdc, rcUp);
    DrawRaisedButton(hdc, rcDown);
    DrawArrow(hdc, rcUp, true, bActive);
    DrawArrow(hdc, rcDown, false, bActive);
    if (bActive)
        DrawRaisedButton(hdc, rcThumb);
}

DialogFrameLayout GetDialogFrameLayout(const RECT& rcWindow)
{
    DialogFrameLayout l;
    const int f = CLASSIC_DIALOG_FRAME;
    l.rcCaption =
        RECT{rcWindow.left + f, rcWindow.top + f, rcWindow.right - f, rcWindow.top + f + CLASSIC_CAPTION_HEIGHT};
    // The close box is 16 by 14 pixels, 2 in from the caption's top and right edges.
    l.rcCloseBox =
        RECT{l.rcCaption.right - 2 - 16, l.rcCaption.top + 2, l.rcCaption.right - 2, l.rcCaption.top + 2 + 14};
    // The client area starts one pixel below the caption; DrawDialogFrame fills that row with the
    // face colour.
    l.rcClient = RECT{rcWindow.left + f, l.rcCaption.bottom + 1, rcWindow.right - f, rcWindow.bottom - f};
    return l;
}

void DrawDialogFrame(HDC hdc, const RECT& rcWindow, const char* szCaption, bool bActive)
{
    DialogFrameLayout l = GetDialogFrameLayout(rcWindow);
    RECT r = rcWindow;
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // After BF_ADJUST, r lies just inside the raised edge, and this adds a one-pixel ring of face
    // colour there.
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT rcLine{l.rcCaption.left, l.rcCaption.bottom, l.rcCaption.right, l.rcClient.top};
    Fill(hdc, rcLine, COLOR_BTNFACE);
    Fill(hdc, l.rcClient, COLOR_BTNFACE);

    // Caption gradient, left to right.
    COLORREF crFrom = GetSysColor(bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF crTo = GetSysColor(bActive ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    // One less than the number of columns, so that the last column reaches crTo exactly, and at
    // least 1 as it is a divisor. With 101 columns, a channel going from 0 to 200 is 100 at i = 50
    // and 200 at i = 100.
    int nWidth = std::max<int>(1, l.rcCaption.right - l.rcCaption.left - 1);
    for (int i = 0; i < l.rcCaption.right - l.rcCaption.left; ++i) {
        auto mix = [&](BYTE a, BYTE b) {
            return static_cast<BYTE>(a + (static_cast<int>(b) - a) * std::min(i, nWidth) / nWidth);
        };
        HBRUSH hBrush =
            CreateSolidBrush(RGB(mix(GetRValue(crFrom), GetRValue(crTo)), mix(GetGValue(crFrom), GetGValue(crTo)),
                                 mix(GetBValue(crFrom), GetBValue(crTo))));
        RECT rcColumn{l.rcCaption.left + i, l.rcCaption.top, l.rcCaption.left + i + 1, l.rcCaption.bottom};
        FillRect(hdc, &rcColumn, hBrush);
        // Each column has its own brush, which would leak if not deleted here.
        DeleteObject(hBrush);
    }

    if (szCaption && *szCaption) {
        // A negative height asks for the character height, not the cell height. If no font can be
        // made, the caption is drawn in the font the DC already has.
        HFONT hBold = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        HGDIOBJ hOld = hBold ? SelectObject(hdc, hBold) : nullptr;
        RECT rcText{l.rcCaption.left + 3, l.rcCaption.top, l.rcCloseBox.left - 2, l.rcCaption.bottom};
        DrawControlText(hdc, rcText, szCaption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true,
                        bActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
        // The old font goes back first, because a font still selected into a DC must not be
        // deleted.
        if (hOld)
            SelectObject(hdc, hOld);
        if (hBold)
            DeleteObject(hBold);
    }

    // Close box: a small raised button with an X.
    DrawRaisedButton(hdc, l.rcCloseBox);
    // Both strokes are two pixels wide over 7 rows, so the X spans 8 columns: the first row sets
    // 0, 1, 6 and 7, and the strokes meet in columns 3 and 4 of the fourth row.
    int cx = (l.rcCloseBox.left + l.rcCloseBox.right) / 2 - 4, cy = (l.rcCloseBox.top + l.rcCloseBox.bottom) / 2 - 4;
    for (int k = 0; k < 7; ++k) {
        for (int t = 0; t < 2; ++t) {
            Pixel(hdc, cx + k + t, cy + k, COLOR_BTNTEXT);
            Pixel(hdc, cx + 6 - k + t, cy + k, COLOR_BTNTEXT);
        }
    }
}

void DrawCheckListCheck(HDC hdc, const RECT& rcItem, int nCheck, bool bEnabled)
{
    RECT rcArea{rcItem.left, rcItem.top, rcItem.left + CLASSIC_CHECKLIST_CHECK_AREA, rcItem.bottom};
    Fill(hdc, rcArea, COLOR_WINDOW);
    int y = rcItem.top + (rcItem.bottom - rcItem.top - CLASSIC_CHECKBOX_SIZE) / 2;
    DrawClassicCheckBox(hdc, rcItem.left + 1, y, nCheck, bEnabled);
}

void DrawCheckListText(HDC hdc, const RECT& rcText, const char* szText, bool bSelected, bool bEnabled, bool bFocused)
{
    // A selected row of a disabled list looks unselected, with grey text on the window colour.
    bool bHighlight = bSelected && bEnabled;
    Fill(hdc, rcText, bHighlight ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    RECT r{rcText.left + 1, rcText.top, rcText.right, rcText.bottom};
    int nColor = !bEnabled ? COLOR_GRAYTEXT : bHighlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
    if (szText && *szText) {
        TextState state(hdc, GetSysColor(nColor));
        DrawTextA(hdc, szText, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (bFocused)
        DrawFocusRect(hdc, &rcText);
}

int GetCheckListMinItemHeight(HDC hdc)
{
    TEXTMETRICA tm;
    // Without font metrics the box alone decides the height.
    if (!GetTextMetricsA(hdc, &tm))
        return CLASSIC_CHECKBOX_SIZE + 1;
    return std::max<int>(tm.tmHeight + tm.tmExternalLeading, CLASSIC_CHECKBOX_SIZE) + 1;
}

}  // namespace platform
