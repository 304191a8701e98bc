#include "ThemedCheckListBox.h"

#include <algorithm>

#include "GdiDevice.h"
#include "ThemeData.h"

namespace {
constexpr COLORREF kMaskColour = RGB(255, 0, 0);
}  // namespace

void CThemedCheckListBox::PreSubclassWindow()
{
    CCheckListBox::PreSubclassWindow();
    CThemeData theme;
    if (theme.Open(this, "BUTTON") && theme.AreControlsThemed()) {
        const int states[] = {CBS_UNCHECKEDNORMAL, CBS_CHECKEDNORMAL};
        theme.CreateCheckImageList(m_ilCheckImages, BP_CHECKBOX, states, 2, kMaskColour);
    }
    IMAGEINFO info{};
    if (m_ilCheckImages.GetSafeHandle() && m_ilCheckImages.GetImageInfo(0, &info))
        m_nCheckHeight = info.rcImage.bottom - info.rcImage.top;
    // A list in a dialog was created, measured and given its font before it is subclassed, and
    // no WM_SETFONT follows: its entries are as high as the classic measure made them. Measured
    // again as the themed measure does, so that the boxes do not overlap.
    if (m_ilCheckImages.GetSafeHandle() && (GetStyle() & LBS_OWNERDRAWFIXED)) {
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_LISTBOX;
        measure.CtlID = static_cast<UINT>(GetDlgCtrlID());
        measure.itemHeight = static_cast<UINT>(GetItemHeight(0));
        PreMeasureThemedItem(&measure);
        if (static_cast<int>(measure.itemHeight) != GetItemHeight(0))
            SetItemHeight(0, measure.itemHeight);
    }
    // The theme closes as it goes; the images stay as they are, whatever the style does later.
}

BOOL CThemedCheckListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_ilCheckImages.GetSafeHandle()) {
        if (message == WM_DRAWITEM) {
            PreDrawThemedItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            *pResult = TRUE;
            return TRUE;
        }
        if (message == WM_MEASUREITEM) {
            PreMeasureThemedItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            *pResult = TRUE;
            return TRUE;
        }
    }
    return CCheckListBox::OnChildNotify(message, wParam, lParam, pResult);
}

void CThemedCheckListBox::PreDrawThemedItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    DRAWITEMSTRUCT drawItem = *lpDrawItemStruct;
    int nIndex = static_cast<int>(drawItem.itemID);
    if (nIndex >= 0 && (drawItem.itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        bool bDisabled = !IsWindowEnabled() || !IsEnabled(nIndex);
        COLORREF crBackground = platform::GetSysColor(COLOR_WINDOW);
        if ((drawItem.itemState & ODS_SELECTED) && !bDisabled)
            crBackground = platform::GetSysColor(COLOR_HIGHLIGHT);
        COLORREF crOld = platform::SetBkColor(drawItem.hDC, crBackground);
        // At the entry's top-left, not centred; a state without an image draws nothing.
        m_ilCheckImages.Draw(drawItem.hDC, GetCheck(nIndex), POINT{drawItem.rcItem.left, drawItem.rcItem.top},
                             ILD_TRANSPARENT);
        platform::SetBkColor(drawItem.hDC, crOld);
    }
    drawItem.rcItem.left += m_nCheckHeight + 2;
    CCheckListBox::DrawItem(&drawItem);
}

void CThemedCheckListBox::PreMeasureThemedItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    PreMeasureItem(lpMeasureItemStruct);
    if (lpMeasureItemStruct->itemHeight < static_cast<UINT>(m_nCheckHeight + 2))
        lpMeasureItemStruct->itemHeight = static_cast<UINT>(m_nCheckHeight + 2);
}

int CThemedCheckListBox::GetCheckAreaWidth() const
{
    return m_ilCheckImages.GetSafeHandle() ? m_nCheckHeight + 2 : CCheckListBox::GetCheckAreaWidth();
}

BOOL CThemedCheckListBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SETFONT) {
        *pResult = OnSetFont(wParam, lParam);
        return TRUE;
    }
    return CCheckListBox::OnWndMsg(message, wParam, lParam, pResult);
}

LRESULT CThemedCheckListBox::OnSetFont(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    Default();
    if ((GetStyle() & (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS)) == (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS)) {
        // Without images the check height is 0 and the font's minimum wins.
        int nHeight = std::max(CalcMinimumItemHeight(), m_nCheckHeight);
        SendMessage(LB_SETITEMHEIGHT, 0, MAKELPARAM(static_cast<WORD>(nHeight & 0xFFFF), 0));
    }
    return 0;
}

void CThemedCheckListBox::OnDestroy()
{
    CCheckListBox::OnDestroy();
    m_ilCheckImages.DeleteImageList();
}
