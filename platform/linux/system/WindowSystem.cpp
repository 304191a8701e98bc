// The window system: window records keyed by handle, the built-in controls, the dialog manager
// and its modal loop. Handles are numbers, never pointers into records, so a stale handle is
// only a window that no longer exists.
#include "WindowSystem.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AsciiText.h"
#include "ControlDrawing.h"
#include "GdiText.h"
#include "WindowDriver.h"

namespace platform {

namespace {

// Which field an added entry fills depends on the list's style: the text when the list keeps
// strings, else nData. LB_SETITEMDATA can set nData in both cases.
struct ListEntry {
    std::string sText;
    ULONG_PTR nData = 0;
};

struct FontRecord {
    std::string sFace;
    WORD wPointSize = 0;
    SIZE baseUnits{6, 13};
};

// One record type serves all window classes; fields of another class keep their defaults.
// SystemState::windows owns the records, and they refer to each other by handle. A message that
// runs a handler may erase a record, so look it up again with Find after such a call.
struct WindowRecord {
    std::string sClass;
    std::string sText;
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    int nID = 0;
    // In pixels: for a control relative to its parent's client area, for a dialog the mapped
    // template rectangle.
    RECT rc{};
    HWND hParent = nullptr;
    std::vector<HWND> children;
    WNDPROC pfnProc = nullptr;
    LONG_PTR nUserData = 0;
    HFONT hFont = nullptr;
    // Set at the start of DestroyWindow, so a handler that destroys the same window again gets
    // FALSE instead of recursing.
    bool bDestroying = false;
    // Buttons.
    int nCheck = BST_UNCHECKED;
    // List boxes.
    std::vector<ListEntry> entries;
    // -1 means no selection. Selection and caret are separate: LB_SETCARETINDEX moves only the
    // caret, and clearing the selection leaves the caret where it was.
    int nCurSel = -1;
    int nCaret = -1;
    int nTopIndex = 0;
    int nItemHeight = 13;
    // Dialogs.
    const DialogTemplate* pTemplate = nullptr;
    DLGPROC pfnDialog = nullptr;
    // What DefDlgProc returns for a message the dialog procedure handled; the procedure sets it
    // through DWLP_MSGRESULT.
    LONG_PTR nMsgResult = 0;
    // Made for the dialog and destroyed with it, whereas hFont is just what WM_SETFONT passed and
    // is not owned.
    HFONT hOwnFont = nullptr;
    // Made by the first PaintDialog, reused by later ones and deleted in DestroyWindow.
    HBITMAP hRaster = nullptr;
    // Set by EndDialog; the window itself lives on until the modal loop sees the flag.
    bool bEnded = false;
    INT_PTR nResult = 0;
};

constexpr SIZE kDefaultBaseUnits{6, 13};

struct SystemState {
    std::map<HWND, std::unique_ptr<WindowRecord>> windows;
    // Starts at 1 because handle 0 is null and means no window. Numbers are not handed out twice,
    // so a stale handle does not come to name a newer window.
    std::uintptr_t nNextWindow = 1;
    std::map<HFONT, FontRecord> fonts;
    std::uintptr_t nNextFont = 1;
    HWND hFocus = nullptr;
    IWindowDriver* pDriver = nullptr;
    DialogBaseUnitsProvider baseUnitsProvider;
};

// A function-local static is built on first use, so code that runs during static initialisation
// elsewhere finds it ready.
SystemState& State()
{
    static SystemState s_state;
    return s_state;
}

// Gives null for a handle without a window. The pointer survives the adding and removing of other
// windows, since the map holds records through unique_ptr, but not the destruction of this one.
WindowRecord* Find(HWND hWnd)
{
    auto& windows = State().windows;
    auto it = windows.find(hWnd);
    return it == windows.end() ? nullptr : it->second.get();
}

bool SameClass(const std::string& a, const char* b) { return EqualNoCaseAscii(a, b); }

// The id goes in the low word and the notification code in the high word. The parent's handler may
// destroy the control, so callers must not use their record afterwards.
void Notify(HWND hWnd, WORD wCode)
{
    WindowRecord* p = Find(hWnd);
    if (!p || !p->hParent)
        return;
    int nID = p->nID;
    SendMessage(p->hParent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), wCode), reinterpret_cast<LPARAM>(hWnd));
}

// A control's client area in its own coordinates: a bordered list box loses its sunken edge and
// its scroll bar.
RECT ClientRect(const WindowRecord& r)
{
    RECT rc{0, 0, r.rc.right - r.rc.left, r.rc.bottom - r.rc.top};
    if (SameClass(r.sClass, "listbox")) {
        if (r.dwStyle & WS_BORDER)
            rc = RECT{CLASSIC_CLIENT_EDGE, CLASSIC_CLIENT_EDGE, rc.right - CLASSIC_CLIENT_EDGE,
                      rc.bottom - CLASSIC_CLIENT_EDGE};
        if (r.dwStyle & WS_VSCROLL)
            rc.right -= CLASSIC_SCROLLBAR_WIDTH;
        // A list smaller than its edges and scroll bar gets an empty rectangle rather than one of
        // negative size.
        rc.right = std::max(rc.left, rc.right);
        rc.bottom = std::max(rc.top, rc.bottom);
    }
    return rc;
}

// The same area as ClientRect moved to the origin, which is how a control sees itself when it
// paints; ResolveSurface applies the offset.
RECT ClientSize(const WindowRecord& r)
{
    RECT rc = ClientRect(r);
    return RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top};
}

// The font to draw a window's text with: its own, else its dialog's. Only fonts that the drawing
// stand-ins made can be selected (without font files there are none).
HGDIOBJ DrawingFont(const WindowRecord& r);

void PaintButton(HWND hWnd, const WindowRecord& r, HDC hdc)
{
    RECT rc = ClientSize(r);
    bool bEnabled = !(r.dwStyle & WS_DISABLED);
    bool bFocused = State().hFocus == hWnd;
    // The button type is a number held in a bit field, not a set of separate flags, so it has to
    // be masked out and compared whole.
    DWORD dwType = r.dwStyle & BS_TYPEMASK;
    if (dwType == BS_CHECKBOX || dwType == BS_AUTOCHECKBOX)
        DrawCheckBoxButton(hdc, rc, r.sText.c_str(), r.nCheck, bFocused, bEnabled);
    else
        DrawPushButton(hdc, rc, r.sText.c_str(), dwType == BS_DEFPUSHBUTTON, bFocused, false, bEnabled);
}

void PaintStatic(const WindowRecord& r, HDC hdc)
{
    RECT rc = ClientSize(r);
    if ((r.dwStyle & SS_TYPEMASK) == SS_ETCHEDHORZ)
        DrawEtchedHorizontalLine(hdc, rc);
    else
        DrawStaticText(hdc, rc, r.sText.c_str(), !(r.dwStyle & WS_DISABLED));
}

LRESULT ButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* p = Find(hWnd);
    if (!p)
        return 0;
    switch (message) {
    case BM_GETCHECK:
        return p->nCheck;
    case BM_SETCHECK:
        p->nCheck = static_cast<int>(wParam);
        return 0;
    case BM_CLICK:
        if (p->dwStyle & WS_DISABLED)
            return 0;
        // Only the auto kind flips by itself; a plain BS_CHECKBOX leaves its state to the parent,
        // which gets the same BN_CLICKED. The flip comes before Notify so that the handler reads
        // the new state.
        if ((p->dwStyle & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            p->nCheck = p->nCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Notify(hWnd, BN_CLICKED);
        return 0;
    case WM_KEYDOWN:
        // Sent as a message rather than handled in place, so a procedure that has replaced this
        // one sees the click too.
        if (wParam == VK_SPACE)
            return SendMessage(hWnd, BM_CLICK);
        return 0;
    case WM_PAINT:
        if (wParam)
            PaintButton(hWnd, *p, reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefWindowProc(hWnd, message, wParam, lParam);
    }
}

LRESULT StaticProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        if (WindowRecord* p = Find(hWnd); p && wParam)
            PaintStatic(*p, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

bool IsOwnerDraw(const WindowRecord& r) { return (r.dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list holds only item data unless LBS_HASSTRINGS is set. This decides whether the
// lParam of an added entry is read as a string pointer or kept as a bare value.
bool HasStrings(const WindowRecord& r) { return !IsOwnerDraw(r) || (r.dwStyle & LBS_HASSTRINGS); }

// An index outside 0 to the count means append. Selection and caret move along with their entries:
// with the selection on 2, an insert at 1 makes it 3 and an insert at 3 leaves it at 2. A value of
// -1 stays, because nIndex is at least 0 when it is compared.
int InsertEntry(WindowRecord& r, int nIndex, LPARAM lParam)
{
    ListEntry entry;
    if (HasStrings(r)) {
        const char* sz = reinterpret_cast<const char*>(lParam);
        entry.sText = sz ? sz : "";
    } else {
        entry.nData = static_cast<ULONG_PTR>(lParam);
    }
    int nCount = static_cast<int>(r.entries.size());
    if (nIndex < 0 || nIndex > nCount)
        nIndex = nCount;
    r.entries.insert(r.entries.begin() + nIndex, std::move(entry));
    if (r.nCurSel >= nIndex)
        ++r.nCurSel;
    if (r.nCaret >= nIndex)
        ++r.nCaret;
    return nIndex;
}

// Entries a list shows whole at once; at least one.
int PageEntries(const WindowRecord& r)
{
    // A client height of 70 with entries of 13 gives 5; an entry cut off at the bottom does not
    // count. The minimum of 1 keeps page scrolling moving in a list lower than one entry.
    return r.nItemHeight > 0 ? std::max(1, static_cast<int>(ClientSize(r).bottom / r.nItemHeight)) : 1;
}

// The first entry shown, kept where the list can show a whole page.
void ScrollTo(WindowRecord& r, int nTop)
{
    const int nCount = static_cast<int>(r.entries.size());
    // With 20 entries and 5 to a page the top can be 0 to 15, so a request for 18 gives 15. The
    // inner max holds the upper bound at 0 for a list shorter than a page, as std::clamp needs
    // bounds in order.
    r.nTopIndex = std::clamp(nTop, 0, std::max(0, nCount - PageEntries(r)));
}

// As a list box scrolls its caret into view when it moves.
void ShowCaret(WindowRecord& r)
{
    if (r.nCaret < 0)
        return;
    // Scrolls as little as possible: a caret above the view becomes the first entry shown, one
    // below it the last. With top 0 and 5 to a page, caret 7 gives 7 - 5 + 1 = 3, which shows 3 to
    // 7.
    if (r.nCaret < r.nTopIndex)
        ScrollTo(r, r.nCaret);
    else if (r.nCaret >= r.nTopIndex + PageEntries(r))
        ScrollTo(r, r.nCaret - PageEntries(r) + 1);
}

// Shared by LB_SETCURSEL, the arrow keys and the driver's SelectListEntry; the last two pass
// bNotify, because a selection made by the program sends no LBN_SELCHANGE. The index is not
// checked here. Notify comes last, since the handler may destroy the list and r with it.
void SelectEntry(HWND hWnd, WindowRecord& r, int nIndex, bool bNotify)
{
    r.nCurSel = nIndex;
    if (nIndex >= 0) {
        r.nCaret = nIndex;
        ShowCaret(r);
    }
    if (bNotify && (r.dwStyle & LBS_NOTIFY))
        Notify(hWnd, LBN_SELCHANGE);
}

void PaintList(HWND hWnd, HDC hDC)
{
    WindowRecord* p = Find(hWnd);
    if (!p || !hDC)
        return;
    RECT rcClient = ClientSize(*p);
    FillRect(hDC, &rcClient, GetSysColorBrush(COLOR_WINDOW));
    if (!IsOwnerDraw(*p)) {
        // Plain entries: one line of text each, the selection highlighted.
        for (int i = p->nTopIndex; i < static_cast<int>(p->entries.size()); ++i) {
            int nTop = (i - p->nTopIndex) * p->nItemHeight;
            if (nTop >= rcClient.bottom)
                break;
            RECT rcItem{0, nTop, rcClient.right, nTop + p->nItemHeight};
            DrawCheckListText(hDC, rcItem, p->entries[static_cast<size_t>(i)].sText.c_str(), i == p->nCurSel,
                              !(p->dwStyle & WS_DISABLED), i == p->nCaret && State().hFocus == hWnd);
        }
        return;
    }
    if (!p->hParent)
        return;
    // The added 1 covers an entry that shows only in part: a height of 70 with entries of 13 gives
    // 5 + 1 = 6.
    int nVisible = p->nItemHeight > 0 ? (rcClient.bottom - rcClient.top) / p->nItemHeight + 1 : 0;
    int nEnd = std::min(static_cast<int>(p->entries.size()), p->nTopIndex + nVisible);
    for (int i = p->nTopIndex; i < nEnd; ++i) {
        // WM_DRAWITEM in the previous round ran the parent's code, which may have removed entries
        // or the list itself, so record and bound are checked again for each entry.
        p = Find(hWnd);
        if (!p || i >= static_cast<int>(p->entries.size()))
            return;
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(p->nID);
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        // A list with the focus shows it on its caret, the first entry until the caret moves.
        const int nFocusEntry = p->nCaret >= 0 ? p->nCaret : 0;
        // The selection shows whether or not the list has the focus; the focus flag needs both the
        // right entry and the focus on this list.
        dis.itemState = (i == p->nCurSel ? ODS_SELECTED : 0) |
                        (i == nFocusEntry && State().hFocus == hWnd ? ODS_FOCUS : 0) |
                        ((p->dwStyle & WS_DISABLED) ? ODS_DISABLED : 0);
        dis.hwndItem = hWnd;
        dis.hDC = hDC;
        int nTop = (i - p->nTopIndex) * p->nItemHeight;
        dis.rcItem = RECT{0, nTop, ClientSize(*p).right, nTop + p->nItemHeight};
        dis.itemData = p->entries[static_cast<size_t>(i)].nData;
        SendMessage(p->hParent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    }
}

LRESULT ListBoxProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* p = Find(hWnd);
    if (!p)
        return 0;
    WindowRecord& r = *p;
    int nCount = static_cast<int>(r.entries.size());
    // The cast turns a wParam of -1 into a negative int, which fails the first test, so -1 counts
    // as no entry.
    auto valid = [&](WPARAM w) { return static_cast<int>(w) >= 0 && static_cast<int>(w) < nCount; };
    switch (message) {
    case LB_ADDSTRING: {
        int nIndex = nCount;
        // upper_bound finds the first entry greater than the new text: adding "b" to "a", "B", "c"
        // gives index 2, behind the equal "B". This relies on the list being in order already, and
        // LB_INSERTSTRING does not look after that.
        if ((r.dwStyle & LBS_SORT) && HasStrings(r)) {
            std::string sText = lParam ? reinterpret_cast<const char*>(lParam) : "";
            // Sorted without regard to case; equal texts keep the order they came in.
            auto it = std::upper_bound(r.entries.begin(), r.entries.end(), sText,
                                       [](const std::string& s, const ListEntry& e) {
                                           return CompareNoCaseAscii(s, e.sText) < 0;
                                       });
            nIndex = static_cast<int>(it - r.entries.begin());
        }
        return InsertEntry(r, nIndex, lParam);
    }
    case LB_INSERTSTRING:
        // -1 passes because InsertEntry takes it as append. Other indexes outside the list are an
        // error here, although InsertEntry would append for them as well.
        if (static_cast<int>(wParam) > nCount || static_cast<int>(wParam) < -1)
            return LB_ERR;
        return InsertEntry(r, static_cast<int>(wParam), lParam);
    case LB_DELETESTRING: {
        if (!valid(wParam))
            return LB_ERR;
        int nIndex = static_cast<int>(wParam);
        r.entries.erase(r.entries.begin() + nIndex);
        // Removing the selected entry clears the selection, while a later one moves down with its
        // entry: selection 4 becomes 3 when entry 1 goes.
        if (r.nCurSel == nIndex)
            r.nCurSel = -1;
        else if (r.nCurSel > nIndex)
            --r.nCurSel;
        if (r.nCaret >= nIndex)
            r.nCaret = std::min(r.nCaret, static_cast<int>(r.entries.size()) - 1);
        return static_cast<LRESULT>(r.entries.size());
    }
    case LB_RESETCONTENT:
        r.entries.clear();
        r.nCurSel = r.nCaret = -1;
        r.nTopIndex = 0;
        return 0;
    case LB_GETCOUNT:
        return nCount;
    case LB_GETTEXT:
        if (!valid(wParam) || !lParam)
            return LB_ERR;
        {
            const std::string& s = r.entries[wParam].sText;
            // The message carries no buffer size, so the caller must provide room for the text and
            // its terminator: the LB_GETTEXTLEN result plus 1.
            std::memcpy(reinterpret_cast<char*>(lParam), s.c_str(), s.size() + 1);
            return static_cast<LRESULT>(s.size());
        }
    case LB_GETTEXTLEN:
        return valid(wParam) ? static_cast<LRESULT>(r.entries[wParam].sText.size()) : LB_ERR;
    case LB_GETITEMDATA:
        return valid(wParam) ? static_cast<LRESULT>(r.entries[wParam].nData) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wParam))
            return LB_ERR;
        r.entries[wParam].nData = static_cast<ULONG_PTR>(lParam);
        return 0;
    case LB_SETCURSEL:
        // Passing -1 is the way to clear the selection, so LB_ERR is the expected answer then. The
        // caret stays where it was.
        if (!valid(wParam)) {
            r.nCurSel = -1;
            return LB_ERR;
        }
        SelectEntry(hWnd, r, static_cast<int>(wParam), false);
        return static_cast<LRESULT>(wParam);
    case LB_GETCURSEL:
        return r.nCurSel;
    case LB_GETSEL:
        return valid(wParam) ? (static_cast<int>(wParam) == r.nCurSel ? 1 : 0) : LB_ERR;
    case LB_SETCARETINDEX:
        if (!valid(wParam))
            return LB_ERR;
        r.nCaret = static_cast<int>(wParam);
        return 0;
    case LB_GETCARETINDEX:
        return r.nCaret;
    case LB_SETTOPINDEX:
        if (!valid(wParam))
            return LB_ERR;
        r.nTopIndex = static_cast<int>(wParam);
        return 0;
    case LB_GETTOPINDEX:
        return r.nTopIndex;
    case LB_SETITEMHEIGHT:
        // Only the low word counts. Heights of 1 to 255 are accepted, the same range
        // CreateWindowEx takes from WM_MEASUREITEM.
        if (LOWORD(static_cast<std::uintptr_t>(lParam)) == 0 || LOWORD(static_cast<std::uintptr_t>(lParam)) > 255)
            return LB_ERR;
        r.nItemHeight = LOWORD(static_cast<std::uintptr_t>(lParam));
        return 0;
    case LB_GETITEMHEIGHT:
        return r.nItemHeight;
    case LB_GETITEMRECT: {
        if (!valid(wParam) || !lParam)
            return LB_ERR;
        // Measured from the first entry shown, so an entry scrolled off the top has a negative
        // position: entry 2 with top index 5 and height 13 gives (2 - 5) * 13 = -39.
        int nTop = (static_cast<int>(wParam) - r.nTopIndex) * r.nItemHeight;
        *reinterpret_cast<RECT*>(lParam) = RECT{0, nTop, ClientSize(r).right, nTop + r.nItemHeight};
        return 0;
    }
    case WM_KEYDOWN: {
        if (nCount == 0)
            return 0;
        // With nothing selected an arrow selects the entry the focus rectangle is on (the first
        // when no caret was set), as the platform's list box does, rather than moving past it.
        int nFrom = r.nCaret < 0 ? 0 : std::min(r.nCaret, nCount - 1);
        // With the caret on 3, Down selects 4 if there is a selection and 3 if there is none. At
        // either end of the list the arrow selects the same entry again and still notifies the
        // parent.
        bool bNone = r.nCurSel < 0;
        int nTo = nFrom;
        if (wParam == VK_UP)
            nTo = bNone ? nFrom : std::max(0, nFrom - 1);
        else if (wParam == VK_DOWN)
            nTo = bNone ? nFrom : std::min(nCount - 1, nFrom + 1);
        else if (wParam == VK_HOME)
            nTo = 0;
        else if (wParam == VK_END)
            nTo = nCount - 1;
        else
            return 0;
        SelectEntry(hWnd, r, nTo, true);
        return 0;
    }
    case WM_VSCROLL: {
        // The scroll bar moves what is shown, never the caret or the selection.
        const int nPage = PageEntries(r);
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            ScrollTo(r, r.nTopIndex - 1);
            break;
        case SB_LINEDOWN:
            ScrollTo(r, r.nTopIndex + 1);
            break;
        case SB_PAGEUP:
            ScrollTo(r, r.nTopIndex - nPage);
            break;
        case SB_PAGEDOWN:
            ScrollTo(r, r.nTopIndex + nPage);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The position arrives in the 16 bits of the high word, so it can be 65535 at most;
            // ScrollTo then limits it to the last full page.
            ScrollTo(r, HIWORD(wParam));
            break;
        case SB_TOP:
            ScrollTo(r, 0);
            break;
        case SB_BOTTOM:
            // nCount lies past the last allowed top, and ScrollTo brings it back to the one that
            // shows the final page.
            ScrollTo(r, nCount);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Three lines a notch, as the home platform's default has it.
        const int nDelta = static_cast<short>(HIWORD(wParam));
        // Turning up is positive and lowers the top index: 120 * 3 / 120 moves 3 entries back.
        // Multiplying first keeps part of a small turn, so 40 still moves 1 entry.
        ScrollTo(r, r.nTopIndex - nDelta * 3 / WHEEL_DELTA);
        return 0;
    }
    case WM_PAINT:
        PaintList(hWnd, reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefWindowProc(hWnd, message, wParam, lParam);
    }
}

struct ClassEntry {
    const char* szName;
    WNDPROC pfnProc;
};
// Names are compared without regard to case, and a window stores the spelling used here.
// CreateWindowEx passes over the dialog class, because a dialog needs a template and is made by
// DialogBoxIndirectParam.
const ClassEntry kClasses[] = {
    {"button", ButtonProc},
    {"static", StaticProc},
    {"listbox", ListBoxProc},
    {"#32770", DefDlgProc},
};

// Registers the record and appends it to the parent's children. That creation order later serves
// as tab order, paint order and the link to the template's items. No message is sent here, so
// callers can complete the record first.
HWND NewWindow(const char* szClass, WNDPROC pfnProc, const char* szText, DWORD dwStyle, DWORD dwExStyle, RECT rc,
               HWND hParent, int nID)
{
    SystemState& s = State();
    auto hWnd = reinterpret_cast<HWND>(s.nNextWindow++);
    auto pRecord = std::make_unique<WindowRecord>();
    pRecord->sClass = szClass;
    pRecord->sText = szText ? szText : "";
    pRecord->dwStyle = dwStyle;
    pRecord->dwExStyle = dwExStyle;
    pRecord->nID = nID;
    pRecord->rc = rc;
    pRecord->hParent = hParent;
    pRecord->pfnProc = pfnProc;
    s.windows.emplace(hWnd, std::move(pRecord));
    if (WindowRecord* pParent = Find(hParent))
        pParent->children.push_back(hWnd);
    return hWnd;
}

HFONT NewFont(const char* szFace, WORD wPointSize)
{
    SystemState& s = State();
    // The font itself when the drawing stand-ins can make it (8 points are 11 pixels at 96 dpi),
    // so it can be selected into a DC; else a handle of the window system's own.
    auto hFont = CreateFontA(-((wPointSize * 96 + 36) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                             0, szFace ? szFace : "");
    // The window system's own number is used when no font could be made, and also when the
    // returned handle is already recorded, so that each dialog font keeps a record of its own.
    if (!hFont || s.fonts.count(hFont))
        hFont = reinterpret_cast<HFONT>(s.nNextFont++);
    FontRecord font;
    font.sFace = szFace ? szFace : "";
    font.wPointSize = wPointSize;
    font.baseUnits = s.baseUnitsProvider ? s.baseUnitsProvider(font.sFace.c_str(), wPointSize) : kDefaultBaseUnits;
    // MeasureDialogFont answers 0 x 0 when it cannot measure. Mapping with that would shrink
    // rectangles to nothing, so the default steps in.
    if (font.baseUnits.cx <= 0 || font.baseUnits.cy <= 0)
        font.baseUnits = kDefaultBaseUnits;
    s.fonts.emplace(hFont, font);
    return hFont;
}

SIZE FontBaseUnits(HFONT hFont)
{
    auto& fonts = State().fonts;
    auto it = fonts.find(hFont);
    return it == fonts.end() ? kDefaultBaseUnits : it->second.baseUnits;
}

// Multiplies in long long and rounds to the nearest, halves away from zero: 7 * 6 / 4 is 10.5 and
// gives (42 + 2) / 4 = 11, and -7 gives -11. c must be greater than zero.
LONG MulDiv(LONG a, LONG b, LONG c)
{
    long long n = static_cast<long long>(a) * b;
    return static_cast<LONG>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

// The base width stands for 4 horizontal units and the base height for 8 vertical ones: with 6 by
// 13, the point 50, 14 maps to 75, 23. Edges are mapped rather than sizes, so controls that share
// an edge in the template share it in pixels.
RECT MapWithBaseUnits(SIZE base, const RECT& rc)
{
    return RECT{MulDiv(rc.left, base.cx, 4), MulDiv(rc.top, base.cy, 8), MulDiv(rc.right, base.cx, 4),
                MulDiv(rc.bottom, base.cy, 8)};
}

// Walks the children in a circle, starting after hFrom, to the first visible and enabled tab stop.
// hFrom itself is tried last, so a lone tab stop is returned again. A null hFrom starts at the
// first child, which is how the initial focus is found.
HWND NextTabStop(HWND hDlg, HWND hFrom)
{
    WindowRecord* p = Find(hDlg);
    if (!p || p->children.empty())
        return nullptr;
    const std::vector<HWND>& kids = p->children;
    size_t nStart = 0;
    auto it = std::find(kids.begin(), kids.end(), hFrom);
    if (it != kids.end())
        nStart = static_cast<size_t>(it - kids.begin()) + 1;
    for (size_t k = 0; k < kids.size(); ++k) {
        HWND h = kids[(nStart + k) % kids.size()];
        WindowRecord* c = Find(h);
        if (c && (c->dwStyle & WS_TABSTOP) && (c->dwStyle & WS_VISIBLE) && !(c->dwStyle & WS_DISABLED))
            return h;
    }
    return nullptr;
}

// Climbs through the parent handles, so a window is not its own descendant, and a null or stale
// hWnd gives false.
bool IsDescendant(HWND hWnd, HWND hAncestor)
{
    for (WindowRecord* p = Find(hWnd); p; p = Find(p->hParent))
        if (p->hParent == hAncestor)
            return true;
    return false;
}

HGDIOBJ DrawingFont(const WindowRecord& r)
{
    HFONT hFont = r.hOwnFont ? r.hOwnFont : r.hFont;
    if (!hFont)
        if (WindowRecord* pParent = Find(r.hParent))
            hFont = pParent->hOwnFont;
    // Keeps out the plain numbers NewFont hands out when there is no real font. Null tells the
    // painter to leave the DC's font as it is.
    return GetObjectType(hFont) == OBJ_FONT ? hFont : nullptr;
}

// The window rectangle of a dialog's raster: the client area (the mapped template) with the
// modal frame around it and the caption bar above it.
RECT DialogWindowRect(const WindowRecord& r)
{
    const int f = CLASSIC_DIALOG_FRAME;
    return RECT{0, 0, (r.rc.right - r.rc.left) + 2 * f,
                (r.rc.bottom - r.rc.top) + 2 * f + CLASSIC_CAPTION_HEIGHT + 1};
}

// Climbs to the nearest window with a template, beginning with hWnd itself, so a dialog owned by
// another dialog finds itself and not its owner.
HWND TopLevelDialog(HWND hWnd)
{
    for (WindowRecord* p = Find(hWnd); p; hWnd = p->hParent, p = Find(hWnd))
        if (p->pTemplate)
            return hWnd;
    return nullptr;
}

// The window surface resolver: a dialog and its controls paint on the dialog's raster.
bool ResolveSurface(HWND hWnd, WindowSurface& ws)
{
    WindowRecord* pDlg = Find(TopLevelDialog(hWnd));
    WindowRecord* p = Find(hWnd);
    BITMAP bm{};
    // There is no surface until PaintDialog has made the raster. The bitmap must also expose its
    // bits, because drawing goes straight to that memory.
    if (!pDlg || !p || !pDlg->hRaster || GetObject(pDlg->hRaster, sizeof bm, &bm) != sizeof bm || !bm.bmBits)
        return false;
    ws.pBits = static_cast<std::uint32_t*>(bm.bmBits);
    ws.nWidth = bm.bmWidth;
    ws.nHeight = bm.bmHeight;
    // Counted in 32-bit pixels, hence the division: a row of 1200 bytes is a stride of 300.
    ws.nStride = bm.bmWidthBytes / 4;
    RECT rcClient = GetDialogFrameLayout(DialogWindowRect(*pDlg)).rcClient;
    if (p == pDlg) {
        ws.nClientX = rcClient.left;
        ws.nClientY = rcClient.top;
        ws.nClientWidth = rcClient.right - rcClient.left;
        ws.nClientHeight = rcClient.bottom - rcClient.top;
        return true;
    }
    // A control: its client area inside its window rectangle, which lies in its parent's client
    // area (the dialog's, the controls being its children).
    if (p->hParent != TopLevelDialog(hWnd))
        return false;
    RECT rc = ClientRect(*p);
    // Three offsets add up: the dialog's client area in the raster, the control in that area, and
    // the control's client area inside the control. With 3, 10 and 2, say, painting starts at x =
    // 15.
    ws.nClientX = rcClient.left + p->rc.left + rc.left;
    ws.nClientY = rcClient.top + p->rc.top + rc.top;
    ws.nClientWidth = rc.right - rc.left;
    ws.nClientHeight = rc.bottom - rc.top;
    return true;
}

void InstallSurfaceResolver() { SetWindowSurfaceResolver(ResolveSurface); }

// A bordered list box's non-client parts: the sunken edge and the scroll bar, on the dialog's DC.
void PaintListFrame(HWND hDlg, const WindowRecord& r)
{
    // The dialog's DC is needed because the list's own surface covers just its client area, from
    // which ClientRect has already taken the edge and the scroll bar.
    HDC hdc = GetDC(hDlg);
    RECT rcInside = r.rc;
    if (r.dwStyle & WS_BORDER)
        rcInside = DrawListBoxBorder(hdc, r.rc);
    if (r.dwStyle & WS_VSCROLL) {
        RECT rcBar{rcInside.right - CLASSIC_SCROLLBAR_WIDTH, rcInside.top, rcInside.right, rcInside.bottom};
        int nCount = static_cast<int>(r.entries.size());
        int nPage = r.nItemHeight > 0 ? ClientSize(r).bottom / r.nItemHeight : 0;
        DrawVerticalScrollBar(hdc, rcBar, 0, std::max(0, nCount - 1), nPage, r.nTopIndex,
                              !(r.dwStyle & WS_DISABLED));
    }
    ReleaseDC(hDlg, hdc);
}

SIZE MeasureDialogFont(const char* szFace, WORD wPointSize)
{
    SIZE base{0, 0};
    // The height must be worked out as in NewFont, so that the units are measured on the size that
    // is drawn: 9 points give (864 + 36) / 72 = 12 pixels. The minus sign asks for character
    // height rather than cell height.
    HFONT hFont = CreateFontA(-((wPointSize * 96 + 36) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                              0, 0, szFace ? szFace : "");
    HDC hdc = CreateCompatibleDC(nullptr);
    if (hFont && hdc) {
        HGDIOBJ hOld = SelectObject(hdc, hFont);
        if (!GetFontDialogBaseUnits(hdc, &base))
            base = SIZE{0, 0};
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a DC.
        SelectObject(hdc, hOld);
    }
    if (hdc)
        DeleteDC(hdc);
    if (hFont)
        DeleteObject(hFont);
    return base;  // 0 x 0 falls back to the default base units
}

}  // namespace

// Paints in two passes: the frame and caption through a memory DC on the raster, then the visible
// children through DCs of their own, so that they lie on top. The result is FALSE too when a paint
// handler has destroyed the dialog.
BOOL PaintDialog(HWND hDlg)
{
    WindowRecord* p = Find(hDlg);
    if (!p || !p->pTemplate)
        return FALSE;
    // Has to precede the GetDC calls below, so that window DCs lead to this dialog's raster.
    InstallSurfaceResolver();
    RECT rcWindow = DialogWindowRect(*p);
    if (!p->hRaster)
        p->hRaster = CreateBitmap(rcWindow.right, rcWindow.bottom, 1, 32, nullptr);
    if (!p->hRaster)
        return FALSE;
    HDC hdc = CreateCompatibleDC(nullptr);
    if (!hdc)
        return FALSE;
    HGDIOBJ hOldBitmap = SelectObject(hdc, p->hRaster);
    HGDIOBJ hOldFont = DrawingFont(*p) ? SelectObject(hdc, DrawingFont(*p)) : nullptr;
    DrawDialogFrame(hdc, rcWindow, p->sText.c_str(), true);
    if (hOldFont)
        SelectObject(hdc, hOldFont);
    SelectObject(hdc, hOldBitmap);
    DeleteDC(hdc);

    // A copy, because painting runs the parent's owner-draw code, which may add or remove children
    // during the loop; Find then skips those that are gone.
    std::vector<HWND> kids = p->children;
    for (HWND hChild : kids) {
        WindowRecord* c = Find(hChild);
        if (!c || !(c->dwStyle & WS_VISIBLE))
            continue;
        if (SameClass(c->sClass, "listbox"))
            PaintListFrame(hDlg, *c);
        HDC hdcChild = GetDC(hChild);
        if (HGDIOBJ hFont = DrawingFont(*c))
            SelectObject(hdcChild, hFont);
        SendMessage(hChild, WM_PAINT, reinterpret_cast<WPARAM>(hdcChild), 0);
        ReleaseDC(hChild, hdcChild);
    }
    return IsWindow(hDlg);
}

// Fails until PaintDialog has made the raster. The surface points into the dialog's own bitmap, so
// it must not be used after the dialog is destroyed.
BOOL GetDialogRaster(HWND hDlg, WindowSurface* pSurface)
{
    WindowRecord* p = Find(hDlg);
    if (!p || !p->pTemplate || !p->hRaster || !pSurface)
        return FALSE;
    return ResolveSurface(hDlg, *pSurface) ? TRUE : FALSE;
}

BOOL GetDialogFrame(HWND hDlg, RECT* pCaption, RECT* pCloseBox, RECT* pClient)
{
    WindowRecord* p = Find(hDlg);
    if (!p || !p->pTemplate)
        return FALSE;
    DialogFrameLayout l = GetDialogFrameLayout(DialogWindowRect(*p));
    if (pCaption)
        *pCaption = l.rcCaption;
    if (pCloseBox)
        *pCloseBox = l.rcCloseBox;
    if (pClient)
        *pClient = l.rcClient;
    return TRUE;
}

// Takes effect for dialogs opened later, since NewFont asks the provider once and stores the units
// with the font.
void UseFontMetricsForDialogBaseUnits() { SetDialogBaseUnitsProvider(MeasureDialogFont); }

HWND CreateWindowEx(DWORD dwExStyle, const char* szClassName, const char* szWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, int nID)
{
    if (!szClassName)
        return nullptr;
    for (const ClassEntry& c : kClasses) {
        if (!SameClass(szClassName, c.szName) || c.pfnProc == DefDlgProc)
            continue;
        if (hWndParent && !Find(hWndParent))
            return nullptr;
        HWND hWnd = NewWindow(c.szName, c.pfnProc, szWindowName, dwStyle, dwExStyle,
                              RECT{x, y, x + nWidth, y + nHeight}, hWndParent, nID);
        WindowRecord* p = Find(hWnd);
        // Entry height starts from the parent's font, because the list gets its own WM_SETFONT
        // only after creation. That later message does not change the height.
        if (c.pfnProc == ListBoxProc) {
            if (WindowRecord* pParent = Find(hWndParent))
                p->nItemHeight = FontBaseUnits(pParent->hOwnFont ? pParent->hOwnFont : pParent->hFont).cy;
            // An owner-drawn list asks its parent for the height of its entries once, at creation.
            if ((dwStyle & LBS_OWNERDRAWFIXED) && hWndParent) {
                MEASUREITEMSTRUCT mis{ODT_LISTBOX,
                                      static_cast<UINT>(nID),
                                      0,
                                      static_cast<UINT>(nWidth),
                                      static_cast<UINT>(p->nItemHeight),
                                      0};
                // In a dialog this arrives before WM_INITDIALOG, so the handler cannot count on
                // anything set up there. The structure already holds the font's height, which
                // stands if the handler leaves it alone.
                SendMessage(hWndParent, WM_MEASUREITEM, static_cast<WPARAM>(nID), reinterpret_cast<LPARAM>(&mis));
                // The parent's handler may have destroyed the list, so its record is looked up
                // again. A height outside 1 to 255 is ignored.
                if ((p = Find(hWnd)) != nullptr && mis.itemHeight > 0 && mis.itemHeight <= 255)
                    p->nItemHeight = static_cast<int>(mis.itemHeight);
            }
        }
        SendMessage(hWnd, WM_CREATE, 0, 0);
        return IsWindow(hWnd) ? hWnd : nullptr;
    }
    return nullptr;
}

// WM_DESTROY reaches a window before its children go and WM_NCDESTROY after they have gone. The
// record is erased last, so handlers can still query the window during both messages. Child list,
// font and raster are dealt with just before that.
BOOL DestroyWindow(HWND hWnd)
{
    WindowRecord* p = Find(hWnd);
    if (!p || p->bDestroying)
        return FALSE;
    p->bDestroying = true;
    SystemState& s = State();
    // The focus is dropped before a handler runs, and without WM_KILLFOCUS, so that GetFocus does
    // not name a window on its way out.
    if (s.hFocus == hWnd || IsDescendant(s.hFocus, hWnd))
        s.hFocus = nullptr;
    SendMessage(hWnd, WM_DESTROY, 0, 0);
    if ((p = Find(hWnd)) != nullptr) {
        // Each child takes itself out of p->children as it is destroyed, which would upset a loop
        // over the list itself.
        std::vector<HWND> kids = p->children;
        for (HWND hChild : kids)
            DestroyWindow(hChild);
    }
    SendMessage(hWnd, WM_NCDESTROY, 0, 0);
    if ((p = Find(hWnd)) != nullptr) {
        // A handler may have destroyed the parent in the meantime; then there is no child list
        // left to leave.
        if (WindowRecord* pParent = Find(p->hParent)) {
            auto& sibs = pParent->children;
            sibs.erase(std::remove(sibs.begin(), sibs.end(), hWnd), sibs.end());
        }
        if (p->hOwnFont) {
            // The font's record goes in either case, but DeleteObject is called only for a real
            // font and not for a number made up by NewFont.
            s.fonts.erase(p->hOwnFont);
            if (GetObjectType(p->hOwnFont) == OBJ_FONT)
                DeleteObject(p->hOwnFont);
        }
        if (p->hRaster)
            DeleteObject(p->hRaster);
        s.windows.erase(hWnd);
    }
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) != nullptr; }

// A direct call without a queue: it returns when the procedure has finished, and messages sent by
// handlers nest inside it. A null or stale handle gives 0.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* p = Find(hWnd);
    if (!p || !p->pfnProc)
        return 0;
    return p->pfnProc(hWnd, message, wParam, lParam);
}

// Lets a procedure installed with SetWindowLongPtr hand on what it does not treat itself; a null
// pfn falls back to the default handling.
LRESULT CallWindowProc(WNDPROC pfn, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return pfn ? pfn(hWnd, message, wParam, lParam) : DefWindowProc(hWnd, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* p = Find(hWnd);
    if (!p)
        return 0;
    switch (message) {
    case WM_SETTEXT:
        p->sText = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam)
            return 0;
        // wParam is the buffer size including the terminator: "Cancel" into 4 bytes copies "Can"
        // and returns 3.
        size_t n = std::min(p->sText.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), p->sText.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(p->sText.size());
    case WM_SETFONT:
        p->hFont = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(p->hFont);
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command belong to the system and are masked off before
        // comparing. WM_CLOSE is sent rather than carried out here, so that DefDlgProc can turn it
        // into a cancel.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessage(hWnd, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

// The dialog procedure sees a message first. Nonzero means handled, and the answer is then
// nMsgResult, cleared beforehand so that an earlier result does not leak through. WM_INITDIALOG is
// the exception: its return value goes straight back, because the caller uses it to decide on the
// focus. Zero leads on to the defaults below.
LRESULT DefDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* p = Find(hDlg);
    if (!p)
        return 0;
    if (DLGPROC pfn = p->pfnDialog) {
        p->nMsgResult = 0;
        INT_PTR nHandled = pfn(hDlg, message, wParam, lParam);
        if (nHandled) {
            if (message == WM_INITDIALOG)
                return nHandled;
            // Looked up again because the procedure may have destroyed the dialog.
            p = Find(hDlg);
            return p ? p->nMsgResult : 0;
        }
    }
    switch (message) {
    case WM_CLOSE:
        // The close box cancels a dialog, as its Cancel button would.
        SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return 0;
    // The first button with the default style wins. DC_HASDEFID in the high word tells
    // PressDialogKey that the low word is an id, as a bare 0 means there is no default button.
    case DM_GETDEFID:
        if ((p = Find(hDlg)) != nullptr)
            for (HWND h : p->children)
                if (WindowRecord* c = Find(h);
                    c && SameClass(c->sClass, "button") && (c->dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    return MAKELONG(static_cast<WORD>(c->nID), DC_HASDEFID);
        return 0;
    case WM_INITDIALOG:
        return TRUE;
    default:
        return DefWindowProc(hDlg, message, wParam, lParam);
    }
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    WindowRecord* p = Find(hWnd);
    if (!p)
        return 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(p->pfnProc);
    case GWLP_ID:
        return p->nID;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(p->dwStyle);
    case GWLP_USERDATA:
        return p->nUserData;
    case DWLP_MSGRESULT:
        return p->nMsgResult;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR nValue)
{
    WindowRecord* p = Find(hWnd);
    if (!p)
        return 0;
    // Read before the change, since code that replaces a window procedure needs the old one to
    // pass messages on. An index not listed below changes nothing and returns 0.
    LONG_PTR nOld = GetWindowLongPtr(hWnd, nIndex);
    switch (nIndex) {
    case GWLP_WNDPROC:
        p->pfnProc = reinterpret_cast<WNDPROC>(nValue);
        break;
    case GWLP_ID:
        p->nID = static_cast<int>(nValue);
        break;
    case GWL_STYLE:
        // Changes the bits alone: setting WS_DISABLED this way sends no WM_ENABLE, unlike
        // EnableWindow.
        p->dwStyle = static_cast<DWORD>(nValue);
        break;
    case GWLP_USERDATA:
        p->nUserData = nValue;
        break;
    case DWLP_MSGRESULT:
        p->nMsgResult = nValue;
        break;
    default:
        return 0;
    }
    return nOld;
}

HWND GetParent(HWND hWnd)
{
    WindowRecord* p = Find(hWnd);
    return p ? p->hParent : nullptr;
}

// Searches direct children only; when several share an id, the one created first is found.
HWND GetDlgItem(HWND hDlg, int nID)
{
    WindowRecord* p = Find(hDlg);
    if (!p)
        return nullptr;
    for (HWND h : p->children)
        if (WindowRecord* c = Find(h); c && c->nID == nID)
            return h;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    WindowRecord* p = Find(hWnd);
    return p ? p->nID : 0;
}

int GetChildCount(HWND hWnd)
{
    WindowRecord* p = Find(hWnd);
    return p ? static_cast<int>(p->children.size()) : 0;
}

HWND GetChild(HWND hWnd, int nIndex)
{
    WindowRecord* p = Find(hWnd);
    if (!p || nIndex < 0 || nIndex >= static_cast<int>(p->children.size()))
        return nullptr;
    return p->children[static_cast<size_t>(nIndex)];
}

// The pointer belongs to the window's record, so it must not be kept beyond the life of the
// window.
const char* GetClassName(HWND hWnd)
{
    WindowRecord* p = Find(hWnd);
    return p ? p->sClass.c_str() : "";
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    WindowRecord* p = Find(hWnd);
    if (!p)
        return FALSE;
    BOOL bWasDisabled = (p->dwStyle & WS_DISABLED) ? TRUE : FALSE;
    if (bEnable)
        p->dwStyle &= ~WS_DISABLED;
    else
        p->dwStyle |= WS_DISABLED;
    // Both sides say whether the window is disabled, before and after, so WM_ENABLE goes out only
    // on a real change. The return value is the earlier state and not a sign of success.
    if (bWasDisabled != !bEnable)
        SendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return bWasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    WindowRecord* p = Find(hWnd);
    return p && !(p->dwStyle & WS_DISABLED);
}

// The new focus is stored before either message goes out, so handlers that call GetFocus see it.
// Null takes the focus away from all windows, and setting the same window again sends nothing. A
// disabled window is not turned down here; callers check that.
HWND SetFocus(HWND hWnd)
{
    SystemState& s = State();
    if (hWnd && !Find(hWnd))
        return nullptr;
    HWND hOld = s.hFocus;
    if (hOld == hWnd)
        return hOld;
    s.hFocus = hWnd;
    if (hOld && IsWindow(hOld))
        SendMessage(hOld, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd)
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
    return hOld;
}

HWND GetFocus() { return State().hFocus; }

BOOL GetWindowRect(HWND hWnd, RECT* pRect)
{
    WindowRecord* p = Find(hWnd);
    if (!p || !pRect)
        return FALSE;
    *pRect = p->rc;
    return TRUE;
}

void SetDialogBaseUnitsProvider(DialogBaseUnitsProvider provider)
{
    State().baseUnitsProvider = std::move(provider);
}

SIZE GetDialogBaseUnits(HWND hDlg)
{
    WindowRecord* p = Find(hDlg);
    return p ? FontBaseUnits(p->hOwnFont) : kDefaultBaseUnits;
}

// Nothing is queued for painting: PaintDialog draws the whole dialog whenever it is called, so the
// rectangle has no use.
BOOL InvalidateRect(HWND hWnd, const RECT* /*pRect*/, BOOL /*bErase*/) { return IsWindow(hWnd); }

BOOL MapDialogRect(HWND hDlg, RECT* pRect)
{
    WindowRecord* p = Find(hDlg);
    if (!p || !p->pTemplate || !pRect)
        return FALSE;
    *pRect = MapWithBaseUnits(FontBaseUnits(p->hOwnFont), *pRect);
    return TRUE;
}

HFONT GetDialogFont(HWND hDlg)
{
    WindowRecord* p = Find(hDlg);
    return p ? p->hOwnFont : nullptr;
}

// The face name points into the font's record, which goes away with the dialog that owns the font.
BOOL GetFontDescription(HFONT hFont, const char** pszFace, WORD* pwPointSize)
{
    auto& fonts = State().fonts;
    auto it = fonts.find(hFont);
    if (it == fonts.end())
        return FALSE;
    if (pszFace)
        *pszFace = it->second.sFace.c_str();
    if (pwPointSize)
        *pwPointSize = it->second.wPointSize;
    return TRUE;
}

int GetWindowFontHeight(HWND hWnd)
{
    WindowRecord* p = Find(hWnd);
    if (!p)
        return kDefaultBaseUnits.cy;
    HFONT hFont = p->hFont;
    if (!hFont)
        if (WindowRecord* pParent = Find(p->hParent))
            hFont = pParent->hOwnFont;
    return FontBaseUnits(hFont).cy;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE /*hInstance*/, const DialogTemplate* pTemplate, HWND hWndParent,
                               DLGPROC pfnDialogProc, LPARAM lParam)
{
    // Read once, so the dialog keeps its driver even if a step installs another one; the driver
    // must therefore live until this call returns.
    IWindowDriver* pDriver = State().pDriver;
    if (!pTemplate || !pfnDialogProc || !pDriver)
        return -1;
    HFONT hFont = NewFont(pTemplate->szFontFace, pTemplate->wPointSize);
    SIZE base = FontBaseUnits(hFont);
    RECT rcDialog = MapWithBaseUnits(base, RECT{pTemplate->x, pTemplate->y, pTemplate->x + pTemplate->cx,
                                                pTemplate->y + pTemplate->cy});
    HWND hDlg =
        NewWindow("#32770", DefDlgProc, pTemplate->szCaption, pTemplate->dwStyle, 0, rcDialog, hWndParent, 0);
    WindowRecord* p = Find(hDlg);
    // These must be set before the items are created: an owner-drawn list sends WM_MEASUREITEM to
    // the dialog during creation, and DefDlgProc can pass it on only once pfnDialog is known.
    p->pTemplate = pTemplate;
    p->pfnDialog = pfnDialogProc;
    p->hOwnFont = hFont;

    // Whatever happens from here on, the dialog does not outlive its modal loop.
    struct CDestroyOnExit {
        HWND h;
        ~CDestroyOnExit()
        {
            // Destruction runs handlers that may throw, and an exception leaving a destructor
            // would end the program.
            try {
                DestroyWindow(h);
            } catch (...) {
            }
        }
    } destroy{hDlg};

    if (pTemplate->dwStyle & DS_SETFONT)
        SendMessage(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    for (size_t i = 0; i < pTemplate->nItems; ++i) {
        const DialogItemTemplate& item = pTemplate->pItems[i];
        RECT rc = MapWithBaseUnits(base, RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
        HWND hItem = CreateWindowEx(0, item.szClass, item.szText, item.dwStyle, rc.left, rc.top,
                                    rc.right - rc.left, rc.bottom - rc.top, hDlg, item.nID);
        // A class missing from kClasses, or a handler that destroyed the dialog, ends the attempt.
        // The guard above removes what was made so far, and the driver hears nothing of this
        // dialog.
        if (!hItem || !IsWindow(hDlg))
            return -1;
        SendMessage(hItem, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    }

    HWND hFirst = NextTabStop(hDlg, nullptr);
    LRESULT nInit = SendMessage(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), lParam);
    // True once EndDialog has been called or the window is gone. Tested anew after each call that
    // can run handlers, as either may happen in them.
    auto ended = [&] {
        WindowRecord* r = Find(hDlg);
        return !r || r->bEnded;
    };
    // Zero from WM_INITDIALOG means the procedure has placed the focus itself. The tab stop is
    // searched again because initialisation may have disabled or hidden the first one.
    if (nInit && !ended())
        SetFocus(NextTabStop(hDlg, nullptr));
    // A dialog ended during WM_INITDIALOG is not announced as opened, yet DialogClosing below
    // still reports its result.
    if (!ended())
        pDriver->DialogOpened(hDlg);
    while (!ended()) {
        if (!pDriver->NextInput(hDlg) && !ended()) {
            PressCloseBox(hDlg);
            if (!ended())
                EndDialog(hDlg, IDCANCEL);
        }
    }
    p = Find(hDlg);
    // -1 when a handler destroyed the dialog outright instead of ending it; DialogClosing is then
    // left out, as there is no window to show.
    INT_PTR nResult = p ? p->nResult : -1;
    if (p)
        pDriver->DialogClosing(hDlg, nResult);
    return nResult;
}

// Only sets a flag, so the calling handler can go on using the dialog. The first call fixes the
// result: IDOK followed by IDCANCEL stays IDOK.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    WindowRecord* p = Find(hDlg);
    if (!p || !p->pTemplate)
        return FALSE;
    if (!p->bEnded) {
        p->bEnded = true;
        p->nResult = nResult;
    }
    return TRUE;
}

const DialogTemplate* GetDialogTemplate(HWND hDlg)
{
    WindowRecord* p = Find(hDlg);
    return p ? p->pTemplate : nullptr;
}

int MessageBox(HWND hWndOwner, const char* szText, const char* szCaption, UINT uType)
{
    IWindowDriver* pDriver = State().pDriver;
    // Without a driver nobody can answer, so the box counts as confirmed and the caller goes on.
    if (!pDriver)
        return IDOK;
    return pDriver->ShowMessageBox(hWndOwner, szText ? szText : "", szCaption ? szCaption : "Error", uType);
}

// The pointer is not owned: the driver has to stay alive until another one, or null, is set.
void SetWindowDriver(IWindowDriver* pDriver) { State().pDriver = pDriver; }
IWindowDriver* GetWindowDriver() { return State().pDriver; }

DialogState DescribeDialog(HWND hDlg)
{
    DialogState d;
    WindowRecord* p = Find(hDlg);
    if (!p)
        return d;
    d.hWnd = hDlg;
    d.sCaption = p->sText;
    d.dwStyle = p->dwStyle;
    d.rcPixels = p->rc;
    d.baseUnits = FontBaseUnits(p->hOwnFont);
    // count is asked first because operator[] would add an empty record for an unknown font.
    if (const FontRecord* pFont = State().fonts.count(p->hOwnFont) ? &State().fonts[p->hOwnFont] : nullptr) {
        d.sFontFace = pFont->sFace;
        d.wPointSize = pFont->wPointSize;
    }
    const DialogTemplate* pTemplate = p->pTemplate;
    if (pTemplate)
        d.rcDialogUnits =
            RECT{pTemplate->x, pTemplate->y, pTemplate->x + pTemplate->cx, pTemplate->y + pTemplate->cy};
    std::vector<HWND> kids = p->children;
    HWND hFocus = State().hFocus;
    for (size_t i = 0; i < kids.size(); ++i) {
        HWND h = kids[i];
        WindowRecord* c = Find(h);
        if (!c)
            continue;
        ControlState cs;
        cs.hWnd = h;
        cs.nID = c->nID;
        cs.sClass = c->sClass;
        cs.sText = c->sText;
        cs.dwStyle = c->dwStyle;
        cs.rcPixels = c->rc;
        // NewWindow appends children in creation order, so child i comes from template item i as
        // long as none of those has been destroyed. Controls added later lie past nItems and keep
        // an empty rectangle.
        if (pTemplate && i < pTemplate->nItems) {
            const DialogItemTemplate& item = pTemplate->pItems[i];
            cs.rcDialogUnits = RECT{item.x, item.y, item.x + item.cx, item.y + item.cy};
        }
        cs.bEnabled = !(c->dwStyle & WS_DISABLED);
        cs.bVisible = (c->dwStyle & WS_VISIBLE) != 0;
        cs.bFocused = hFocus == h;
        if (cs.bFocused)
            d.nFocusID = c->nID;
        if (SameClass(c->sClass, "button")) {
            DWORD dwType = c->dwStyle & BS_TYPEMASK;
            if (dwType == BS_CHECKBOX || dwType == BS_AUTOCHECKBOX)
                cs.nCheck = static_cast<int>(SendMessage(h, BM_GETCHECK));
        } else if (SameClass(c->sClass, "listbox")) {
            cs.nCurSel = c->nCurSel;
            cs.nCaret = c->nCaret;
            cs.nTopIndex = c->nTopIndex;
            cs.nItemHeight = c->nItemHeight;
            size_t nEntries = c->entries.size();
            for (size_t e = 0; e < nEntries; ++e) {
                // The message below may reach a replacement procedure that changes the list, so
                // record and index are checked for each entry.
                WindowRecord* list = Find(h);
                if (!list || e >= list->entries.size())
                    break;
                ListEntryState es;
                es.sText = list->entries[e].sText;
                es.bSelected = static_cast<int>(e) == list->nCurSel;
                // ListBoxProc does not know this message and the default answer is 0, which reads
                // as no check mark and enabled. A list with checks answers with the check state in
                // the low 8 bits, along with the flags.
                LRESULT nState = SendMessage(h, WM_GETENTRYSTATE, e, 0);
                es.bHasCheck = (nState & ENTRYSTATE_HASCHECK) != 0;
                es.nCheck = static_cast<int>(nState & 0xFF);
                es.bEnabled = !(nState & ENTRYSTATE_DISABLED);
                cs.entries.push_back(std::move(es));
            }
        }
        d.controls.push_back(std::move(cs));
    }
    return d;
}

bool ClickDialogButton(HWND hDlg, int nID)
{
    HWND h = GetDlgItem(hDlg, nID);
    WindowRecord* c = Find(h);
    if (!c || !SameClass(c->sClass, "button") || (c->dwStyle & WS_DISABLED))
        return false;
    // The focus moves first, as with a mouse click, so focus handlers run before the command. If
    // one of them destroys the button, BM_CLICK goes nowhere and the result is still true.
    SetFocus(h);
    SendMessage(h, BM_CLICK);
    return true;
}

bool SelectListEntry(HWND hDlg, int nListID, int nIndex)
{
    HWND h = GetDlgItem(hDlg, nListID);
    WindowRecord* c = Find(h);
    if (!c || !SameClass(c->sClass, "listbox") || (c->dwStyle & WS_DISABLED) || nIndex < 0 ||
        nIndex >= static_cast<int>(c->entries.size()))
        return false;
    SetFocus(h);
    // The focus messages may have destroyed the list, which would leave the earlier pointer
    // dangling.
    if ((c = Find(h)) == nullptr)
        return false;
    SelectEntry(h, *c, nIndex, true);
    return true;
}

bool ScrollList(HWND hDlg, int nListID, int nRequest, int nPos)
{
    HWND h = GetDlgItem(hDlg, nListID);
    WindowRecord* c = Find(h);
    if (!c || !SameClass(c->sClass, "listbox") || (c->dwStyle & WS_DISABLED))
        return false;
    SendMessage(h, WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(nRequest), static_cast<WORD>(std::max(0, nPos))), 0);
    return true;
}

bool TurnListWheel(HWND hDlg, int nListID, int nDelta)
{
    HWND h = GetDlgItem(hDlg, nListID);
    WindowRecord* c = Find(h);
    if (!c || !SameClass(c->sClass, "listbox") || (c->dwStyle & WS_DISABLED))
        return false;
    // The cast through short keeps the sign in the 16 bits of the high word: -120 travels as
    // 65416, and ListBoxProc turns it back.
    SendMessage(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(nDelta))), 0);
    return true;
}

bool ToggleListEntryCheck(HWND hDlg, int nListID, int nIndex)
{
    if (!SelectListEntry(hDlg, nListID, nIndex))
        return false;
    // ListBoxProc itself ignores the space bar, so a check changes only where a replacement
    // procedure handles the key. True means that the key was sent.
    SendMessage(GetDlgItem(hDlg, nListID), WM_KEYDOWN, VK_SPACE, 0);
    return true;
}

void PressDialogKey(HWND hDlg, UINT nVirtualKey)
{
    if (!IsWindow(hDlg))
        return;
    HWND hFocus = State().hFocus;
    // A focus outside this dialog, in its owner for instance, must not receive the dialog's keys.
    if (!IsDescendant(hFocus, hDlg))
        hFocus = nullptr;
    switch (nVirtualKey) {
    case VK_ESCAPE:
        SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return;
    case VK_RETURN: {
        int nID = IDOK;
        WindowRecord* f = Find(hFocus);
        // Plain and default push buttons have the two lowest type values, so Enter presses the one
        // with the focus. On a check box, with a higher value, Enter goes to the default button,
        // or to IDOK if there is none.
        if (f && SameClass(f->sClass, "button") && (f->dwStyle & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
            nID = f->nID;
        } else {
            LRESULT nDef = SendMessage(hDlg, DM_GETDEFID);
            if (HIWORD(static_cast<std::uintptr_t>(nDef)) == DC_HASDEFID)
                nID = LOWORD(static_cast<std::uintptr_t>(nDef));
        }
        HWND hButton = GetDlgItem(hDlg, nID);
        // A disabled button swallows Enter. If no control has the id, the command is still sent,
        // with a null handle.
        if (hButton && !IsWindowEnabled(hButton))
            return;
        SendMessage(hDlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), BN_CLICKED),
                    reinterpret_cast<LPARAM>(hButton));
        return;
    }
    case VK_TAB:
        if (HWND hNext = NextTabStop(hDlg, hFocus))
            SetFocus(hNext);
        return;
    default:
        if (hFocus)
            SendMessage(hFocus, WM_KEYDOWN, nVirtualKey, 0);
        return;
    }
}

void PressCloseBox(HWND hDlg) { SendMessage(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0); }

}  // namespace platform
