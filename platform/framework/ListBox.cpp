/*
 * Fetches an entry's text in two messages, first the length and then the content, and routes
 * owner-draw notifications to the virtual DrawItem and MeasureItem, leaving other messages to
 * CWnd.
 */
#include "ListBox.h"

#include <vector>

namespace platform {

int CListBox::GetText(int nIndex, std::string& sText) const
{
    sText.clear();
    int nLength = GetTextLen(nIndex);
    if (nLength < 0)
        return LB_ERR;
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, so a text of 3
    // characters needs 4 bytes.
    std::vector<char> buffer(static_cast<size_t>(nLength) + 1);
    int nResult = static_cast<int>(
        SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buffer.data())));
    if (nResult < 0)
        return nResult;
    sText.assign(buffer.data(), static_cast<size_t>(nResult));
    return nResult;
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    default:
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
}

}  // namespace platform
