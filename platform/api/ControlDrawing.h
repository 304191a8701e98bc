// The framework's classic drawing of dialog controls, as free functions on a DC and a rectangle in
// its coordinates. Text is drawn with the font selected into the DC (the dialog's font); colours
// are the system colours (GdiDevice.h). The window classes call these from their paint handlers,
// the check list's DrawItem calls the entry helpers.
#pragma once

#include "WinGdi.h"
#include "GdiApi.h"

namespace platform {

// Classic metrics, in pixels, that window code needs to lay controls out as they are drawn here.
inline constexpr int CLASSIC_CHECKBOX_SIZE = 13;     // the classic check box
inline constexpr int CLASSIC_CHECKBOX_TEXT_GAP = 4;  // box to label in a check-box button
inline constexpr int CLASSIC_SCROLLBAR_WIDTH = 16;   // vertical scroll bar width, arrow height
inline constexpr int CLASSIC_DIALOG_FRAME = 3;       // modal dialog frame, each side
inline constexpr int CLASSIC_CAPTION_HEIGHT = 18;    // caption bar; one more pixel separates it
inline constexpr int CLASSIC_CLIENT_EDGE = 2;        // sunken edge of a bordered list box
inline constexpr int CLASSIC_CHECKLIST_CHECK_AREA = CLASSIC_CHECKBOX_SIZE + 2;  // box column

// Push button: face, raised 3D frame (sunken when pressed), centred text with its mnemonic; the
// default button gets an extra black frame; the focus frame sits 3 pixels inside the 3D frame.
TASKCONV_SYSTEM_API void DrawPushButton(HDC hdc, const RECT& rc, const char* szText, bool bDefault, bool bFocused,
                                        bool bPressed = false, bool bEnabled = true);

// Left-aligned static text with "&" mnemonics underlined, wrapped at words; embossed grey when
// disabled. The background is left as it is (the dialog has painted it).
TASKCONV_SYSTEM_API void DrawStaticText(HDC hdc, const RECT& rc, const char* szText, bool bEnabled = true);

// The etched horizontal line: a shadow line over a highlight line at the top of the rectangle.
TASKCONV_SYSTEM_API void DrawEtchedHorizontalLine(HDC hdc, const RECT& rc);

// The classic 13x13 box with its top-left at (x, y): sunken frame, white face (button face when
// disabled), a black check mark for 1, a grey one for 2 (indeterminate), none for 0.
TASKCONV_SYSTEM_API void DrawClassicCheckBox(HDC hdc, int x, int y, int nCheck, bool bEnabled = true);

// A check-box button: the box vertically centred at the left, the label CLASSIC_CHECKBOX_TEXT_GAP
// pixels right of it, the focus frame around the label.
TASKCONV_SYSTEM_API void DrawCheckBoxButton(HDC hdc, const RECT& rc, const char* szText, int nCheck, bool bFocused,
                                            bool bEnabled = true);

// The sunken client edge of a bordered list box on rc; answers the rectangle inside it.
TASKCONV_SYSTEM_API RECT DrawListBoxBorder(HDC hdc, const RECT& rc);

// A vertical scroll bar on rc (CLASSIC_SCROLLBAR_WIDTH wide): arrow buttons at both ends, the
// dithered track and a thumb sized by the page. nPage 0 or a page covering the whole range shows
// no thumb and disabled arrows.
TASKCONV_SYSTEM_API void DrawVerticalScrollBar(HDC hdc, const RECT& rc, int nMin, int nMax, int nPage, int nPos,
                                               bool bEnabled = true);
// The thumb's rectangle for those values; empty when there is none.
TASKCONV_SYSTEM_API RECT GetVerticalScrollThumbRect(const RECT& rc, int nMin, int nMax, int nPage, int nPos);

// Where a modal dialog frame of that window rectangle puts its caption bar, close box and client
// area (window coordinates).
struct DialogFrameLayout {
    RECT rcCaption;
    RECT rcCloseBox;
    RECT rcClient;
};
TASKCONV_SYSTEM_API DialogFrameLayout GetDialogFrameLayout(const RECT& rcWindow);
// The frame with its caption bar (the active or inactive gradient, the caption in bold on it) and
// close box, the client area filled with the button face.
TASKCONV_SYSTEM_API void DrawDialogFrame(HDC hdc, const RECT& rcWindow, const char* szCaption, bool bActive = true);

// The check list's classic entry drawing. An entry's box column is CLASSIC_CHECKLIST_CHECK_AREA
// wide at its left: DrawCheckListCheck fills it with the window colour and puts the classic box in
// it, one pixel in and vertically centred. DrawCheckListText draws the rest: the highlight as
// background and highlight text colour when selected, grey text when disabled, the text one pixel
// in and vertically centred without mnemonics, and the focus frame over the whole rectangle.
TASKCONV_SYSTEM_API void DrawCheckListCheck(HDC hdc, const RECT& rcItem, int nCheck, bool bEnabled);
TASKCONV_SYSTEM_API void DrawCheckListText(HDC hdc, const RECT& rcText, const char* szText, bool bSelected,
                                           bool bEnabled, bool bFocused);
// The smallest entry height for the DC's font: the larger of the line height (tmHeight +
// tmExternalLeading) and the classic box, plus 1 pixel; the box height + 1 without a font.
TASKCONV_SYSTEM_API int GetCheckListMinItemHeight(HDC hdc);

}  // namespace platform
