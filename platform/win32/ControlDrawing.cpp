// The check list's classic entry drawing of api/ControlDrawing.h on the system's drawing: the box
// is the system's own classic check box (DrawFrameControl). The system draws its own buttons,
// statics, scroll bars and dialog frames, so the other classic helpers, which only the Linux
// window system calls, have no Windows version.
#include "ControlDrawing.h"

#include <algorithm>

#include "GdiDevice.h"
#include "GdiText.h"
#include "Win32Ui.h"

namespace platform {

void DrawClassicCheckBox(HDC hdc, int x, int y, int nCheck, bool bEnabled)
{
    RECT rc{x, y, x + CLASSIC_CHECKBOX_SIZE, y + CLASSIC_CHECKBOX_SIZE};
    UINT nState =
        win32::DFCS_BUTTONCHECK | (nCheck ? win32::DFCS_CHECKED : 0) | (bEnabled ? 0 : win32::DFCS_INACTIVE);
    ::DrawFrameControl(hdc, &rc, win32::DFC_BUTTON, nState);
}

void DrawCheckListCheck(HDC hdc, const RECT& rcItem, int nCheck, bool bEnabled)
{
    RECT rcArea{rcItem.left, rcItem.top, rcItem.left + CLASSIC_CHECKLIST_CHECK_AREA, rcItem.bottom};
    ::FillRect(hdc, &rcArea, ::GetSysColorBrush(COLOR_WINDOW));
    int y = rcItem.top + (rcItem.bottom - rcItem.top - CLASSIC_CHECKBOX_SIZE) / 2;
    DrawClassicCheckBox(hdc, rcItem.left + 1, y, nCheck, bEnabled);
}

void DrawCheckListText(HDC hdc, const RECT& rcText, const char* szText, bool bSelected, bool bEnabled, bool bFocused)
{
    bool bHighlight = bSelected && bEnabled;
    ::FillRect(hdc, &rcText, ::GetSysColorBrush(bHighlight ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT r{rcText.left + 1, rcText.top, rcText.right, rcText.bottom};
    int nColor = !bEnabled ? COLOR_GRAYTEXT : bHighlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
    if (szText && *szText) {
        COLORREF crOld = ::SetTextColor(hdc, ::GetSysColor(nColor));
        int nOldMode = ::SetBkMode(hdc, TRANSPARENT);
        ::DrawTextA(hdc, szText, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SetBkMode(hdc, nOldMode);
        ::SetTextColor(hdc, crOld);
    }
    if (bFocused)
        ::DrawFocusRect(hdc, &rcText);
}

int GetCheckListMinItemHeight(HDC hdc)
{
    win32::TextMetricA tm{};
    if (!::GetTextMetricsA(hdc, &tm))
        return CLASSIC_CHECKBOX_SIZE + 1;
    return std::max<int>(tm.tmHeight + tm.tmExternalLeading, CLASSIC_CHECKBOX_SIZE) + 1;
}

}  // namespace platform
