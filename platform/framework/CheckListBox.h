// The framework's check list box: an owner-drawn list box whose entries each carry a check state
// (0 unchecked, 1 checked, 2 indeterminate) and an enabled state. It keeps a record per entry as
// the list box's item data and passes the application's own item data through LB_SETITEMDATA and
// LB_GETITEMDATA, so the application never sees the record. The space bar toggles the check of
// the entry with the caret, and a click on an entry's box toggles that entry's; either tells the
// parent with CLBN_CHKCHANGE. A changed check has its entry painted again.
#pragma once

#include <memory>
#include <unordered_map>

#include "ListBox.h"

namespace platform {

class CCheckListBox : public CListBox {
public:
    CCheckListBox() = default;
    ~CCheckListBox() override;

    // BS_CHECKBOX or BS_AUTOCHECKBOX (the default): two states; BS_AUTO3STATE: three.
    void SetCheckStyle(UINT nStyle) { m_nStyle = nStyle; }
    UINT GetCheckStyle() const { return m_nStyle; }
    void SetCheck(int nIndex, int nCheck);
    // -1 for an index out of range.
    int GetCheck(int nIndex) const;
    void Enable(int nIndex, BOOL bEnabled = TRUE);
    BOOL IsEnabled(int nIndex) const;

    // The least entry height for the list's font: the font's height or the classic check box's,
    // whichever is larger.
    int CalcMinimumItemHeight() const;

    // Draws the entry's text, selection and focus in lpDrawItemStruct->rcItem, which lies to the
    // right of the check box (nothing without a DC).
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

    // WM_DRAWITEM and WM_MEASUREITEM go through PreDrawItem and PreMeasureItem.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PreSubclassWindow() override;

    // The width of the classic check box with its margin.
    static constexpr int CLASSIC_CHECK_SIZE = 13;
    // How far from an entry's left edge a click counts as one on its box: the classic box column.
    virtual int GetCheckAreaWidth() const;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The framework's drawing: the application's item data put in, the classic box drawn, the
    // rest of the entry handed to DrawItem.
    void PreDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    void PreMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

private:
    struct CheckData {
        int nCheck = BST_UNCHECKED;
        BOOL bEnabled = TRUE;
        DWORD_PTR dwUserData = 0;
    };
    CheckData* DataOf(int nIndex) const;
    void AddRecord(int nIndex, LPARAM lParam);
    // The next state of an enabled entry, told to the parent.
    void ToggleCheck(int nIndex);
    void InvalidateEntry(int nIndex);
    // The entry under a point of the client area, or -1.
    int EntryFromPoint(POINT pt, RECT* pEntry) const;

    UINT m_nStyle = BS_AUTOCHECKBOX;
    std::unordered_map<CheckData*, std::unique_ptr<CheckData>> m_records;
};

constexpr UINT BS_AUTO3STATE = 0x6;

}  // namespace platform
