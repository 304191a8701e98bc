/*
 * Gives each list box entry a heap record with its check, enabled state and application data. The
 * list box stores the record's address as item data, while m_records owns the record. OnWndMsg
 * creates and frees records around the list box's own handling of add, delete and reset, and
 * DataOf turns an index back into a record for everything else. Painting comes in through
 * OnChildNotify: PreDrawItem draws the box, then DrawItem the text beside it.
 */
#include "CheckListBox.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ControlDrawing.h"

namespace platform {

CCheckListBox::~CCheckListBox() = default;

CCheckListBox::CheckData* CCheckListBox::DataOf(int nIndex) const
{
    if (!m_hWnd)
        return nullptr;
    // Ask the list box itself, past our own handling of LB_GETITEMDATA.
    LRESULT nData = const_cast<CCheckListBox*>(this)->DefWindowProc(LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0);
    if (nData == LB_ERR)
        return nullptr;
    auto* p = reinterpret_cast<CheckData*>(nData);
    // The item data is dereferenced only when m_records knows the address. An entry has no record
    // until AddRecord has run for it, and its item data is then not one of ours.
    return m_records.count(p) ? p : nullptr;
}

void CCheckListBox::AddRecord(int nIndex, LPARAM lParam)
{
    auto pRecord = std::make_unique<CheckData>();
    // Without strings the added value is the application's item data.
    if (!(GetStyle() & LBS_HASSTRINGS))
        pRecord->dwUserData = static_cast<DWORD_PTR>(lParam);
    // Taken before the move, which leaves pRecord null.
    CheckData* p = pRecord.get();
    m_records.emplace(p, std::move(pRecord));
    DefWindowProc(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(p));
}

// Works on disabled entries too and sends no CLBN_CHKCHANGE; only ToggleCheck tells the parent. An
// unchanged state causes no repaint, and an index without a record is ignored.
void CCheckListBox::SetCheck(int nIndex, int nCheck)
{
    if (CheckData* p = DataOf(nIndex); p && p->nCheck != nCheck) {
        p->nCheck = nCheck;
        InvalidateEntry(nIndex);
    }
}

// An override changes only which clicks toggle the check. PreDrawItem indents the text by the
// constant itself, so the two have to be kept in step.
int CCheckListBox::GetCheckAreaWidth() const { return CLASSIC_CHECKLIST_CHECK_AREA; }

void CCheckListBox::InvalidateEntry(int nIndex)
{
    RECT rc{};
    if (SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&rc)) != LB_ERR)
        InvalidateRect(m_hWnd, &rc, FALSE);
}

void CCheckListBox::ToggleCheck(int nIndex)
{
    CheckData* p = DataOf(nIndex);
    if (!p || !p->bEnabled)
        return;
    int nStates = m_nStyle == BS_AUTO3STATE ? 3 : 2;
    // Two states go 0, 1, 0 and three go 0, 1, 2, 0. An entry set to 2 under a two-state style
    // goes to (2 + 1) % 2 = 1.
    p->nCheck = (p->nCheck + 1) % nStates;
    InvalidateEntry(nIndex);
    // Sent after the new state is stored, so the parent's handler reads it with GetCheck. The
    // record is not touched afterwards, because that handler may delete the entry. The qualifier
    // picks the free function over the member of the same name.
    platform::SendMessage(GetParent(m_hWnd), WM_COMMAND,
                          MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), CLBN_CHKCHANGE),
                          reinterpret_cast<LPARAM>(m_hWnd));
}

int CCheckListBox::EntryFromPoint(POINT pt, RECT* pEntry) const
{
    int nCount = GetCount();
    int nTop = static_cast<int>(SendMessage(LB_GETTOPINDEX));
    // Entries above the top index are scrolled out of view, and the walk ends at the first one
    // that starts below the point. Bottom and right edges are exclusive, so a point on a shared
    // border belongs to the lower entry. *pEntry is written only on a hit.
    for (int i = nTop < 0 ? 0 : nTop; i < nCount; ++i) {
        RECT rc{};
        if (SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rc)) == LB_ERR ||
            rc.top > pt.y)
            break;
        if (pt.y < rc.bottom && pt.x >= rc.left && pt.x < rc.right) {
            *pEntry = rc;
            return i;
        }
    }
    return -1;
}

int CCheckListBox::GetCheck(int nIndex) const
{
    CheckData* p = DataOf(nIndex);
    return p ? p->nCheck : -1;
}

void CCheckListBox::Enable(int nIndex, BOOL bEnabled)
{
    if (CheckData* p = DataOf(nIndex))
        p->bEnabled = bEnabled;
}

BOOL CCheckListBox::IsEnabled(int nIndex) const
{
    // An entry without a record counts as disabled.
    CheckData* p = DataOf(nIndex);
    return p ? p->bEnabled : FALSE;
}

int CCheckListBox::CalcMinimumItemHeight() const
{
    return std::max(GetWindowFontHeight(m_hWnd), CLASSIC_CHECK_SIZE);
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    const DRAWITEMSTRUCT& dis = *lpDrawItemStruct;
    int nIndex = static_cast<int>(dis.itemID);
    // An itemID of -1 stands for no entry, as when an empty list gets the focus; the cast makes it
    // negative.
    if (!dis.hDC || nIndex < 0 || !(dis.itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)))
        return;
    std::string sText;
    GetText(nIndex, sText);
    // The text is drawn enabled only if the window, the entry's record and the draw request all
    // agree.
    bool bEnabled = IsWindowEnabled() && IsEnabled(nIndex) && !(dis.itemState & ODS_DISABLED);
    DrawCheckListText(dis.hDC, dis.rcItem, sText.c_str(), (dis.itemState & ODS_SELECTED) != 0, bEnabled,
                      (dis.itemState & ODS_FOCUS) != 0);
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(CalcMinimumItemHeight());
}

void CCheckListBox::PreDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // A copy is changed, so the caller's structure keeps the record's address and the full
    // rectangle, while DrawItem sees the application's data and the narrowed one.
    DRAWITEMSTRUCT drawItem = *lpDrawItemStruct;
    if (static_cast<int>(drawItem.itemID) >= 0)
        if (CheckData* p = DataOf(static_cast<int>(drawItem.itemID))) {
            drawItem.itemData = p->dwUserData;
            // A change of focus alone does not alter the box, so it is left as it stands.
            if (drawItem.hDC && (drawItem.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
                DrawCheckListCheck(drawItem.hDC, drawItem.rcItem, p->nCheck, IsWindowEnabled() && p->bEnabled);
        }
    // The classic box takes the left of the entry; the text follows it.
    drawItem.rcItem.left += CLASSIC_CHECKLIST_CHECK_AREA;
    DrawItem(&drawItem);
}

void CCheckListBox::PreMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    // The override again sees the application's data in a copy; only the height it sets is carried
    // back.
    MEASUREITEMSTRUCT measureItem = *lpMeasureItemStruct;
    if (static_cast<int>(measureItem.itemID) >= 0)
        if (CheckData* p = DataOf(static_cast<int>(measureItem.itemID)))
            measureItem.itemData = p->dwUserData;
    MeasureItem(&measureItem);
    lpMeasureItemStruct->itemHeight = measureItem.itemHeight;
}

BOOL CCheckListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
        PreDrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    case WM_MEASUREITEM:
        PreMeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    default:
        return CListBox::OnChildNotify(message, wParam, lParam, pResult);
    }
}

void CCheckListBox::PreSubclassWindow()
{
    CListBox::PreSubclassWindow();
    // Both style bits must be set. In a fixed-height list the height given for index 0 applies to
    // every entry.
    if ((GetStyle() & (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS)) == (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS))
        SetItemHeight(0, static_cast<UINT>(CalcMinimumItemHeight()));
}

BOOL CCheckListBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // An index only for the messages that carry one; for WM_KEYDOWN, wParam is the key code.
    int nIndex = static_cast<int>(wParam);
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        *pResult = Default();
        // The result is the index the entry really got, which in a sorted list is the list's
        // choice. Errors are negative and get no record.
        if (*pResult >= 0)
            AddRecord(static_cast<int>(*pResult), lParam);
        return TRUE;
    case LB_GETITEMDATA:
        if (CheckData* p = DataOf(nIndex))
            *pResult = static_cast<LRESULT>(p->dwUserData);
        else
            *pResult = Default();
        return TRUE;
    case LB_SETITEMDATA:
        if (CheckData* p = DataOf(nIndex)) {
            p->dwUserData = static_cast<DWORD_PTR>(lParam);
            *pResult = 0;
        } else {
            *pResult = Default();
        }
        return TRUE;
    case LB_DELETESTRING: {
        // Looked up before the deletion, since afterwards the index names the following entry. The
        // record is freed only once the list box has dropped its address.
        CheckData* p = DataOf(nIndex);
        *pResult = Default();
        if (p && *pResult != LB_ERR)
            m_records.erase(p);
        return TRUE;
    }
    case LB_RESETCONTENT:
        *pResult = Default();
        // Freed after the list box has emptied itself, so no entry is left holding the address of
        // a freed record.
        m_records.clear();
        return TRUE;
    case WM_SETFONT:
        *pResult = Default();
        if (GetStyle() & LBS_OWNERDRAWFIXED)
            SetItemHeight(0, static_cast<UINT>(CalcMinimumItemHeight()));
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // The key is not passed on to the list box. Without a caret entry DataOf finds no
            // record and nothing happens.
            ToggleCheck(GetCaretIndex());
            *pResult = 0;
            return TRUE;
        }
        return CListBox::OnWndMsg(message, wParam, lParam, pResult);
    case WM_LBUTTONDOWN: {
        // The list selects the entry and takes the focus as usual; a click on the box also
        // toggles it.
        *pResult = Default();
        // The halves are signed: going through SHORT turns 0xFFFB into -5 rather than 65531.
        POINT pt{static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                 static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
        RECT rc{};
        if (int nEntry = EntryFromPoint(pt, &rc); nEntry >= 0 && pt.x < rc.left + GetCheckAreaWidth())
            ToggleCheck(nEntry);
        return TRUE;
    }
    case WM_GETENTRYSTATE:
        // The low byte is the check state and the flags are or-ed in. An index without a record
        // answers 0.
        if (CheckData* p = DataOf(nIndex))
            *pResult = ENTRYSTATE_HASCHECK | (p->nCheck & 0xFF) | (p->bEnabled ? 0 : ENTRYSTATE_DISABLED);
        else
            *pResult = 0;
        return TRUE;
    default:
        return CListBox::OnWndMsg(message, wParam, lParam, pResult);
    }
}

}  // namespace platform
