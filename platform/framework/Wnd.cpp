/*
 * Ties C++ objects to window handles and routes a window's messages to its object. A static map
 * from handle to object is filled by Attach and emptied by Detach. Subclassing swaps in
 * AfxWndProc, which finds the object in that map and calls WindowProc. OnWndMsg gets the message
 * first; what it declines goes to the procedure saved in m_pfnSuper, or to the system default when
 * none was saved.
 */
#include "Wnd.h"

#include <exception>
#include <unordered_map>

#include "Exception.h"

namespace platform {

namespace {
// The module's permanent handle map.
std::unordered_map<HWND, CWnd*>& HandleMap()
{
    static std::unordered_map<HWND, CWnd*> s_map;
    return s_map;
}
}  // namespace

CWnd::~CWnd()
{
    if (m_hWnd) {
        // A subclassed window must get its old procedure back: with Detach alone its messages
        // would still reach AfxWndProc, find no object and fall to the system default.
        if (m_pfnSuper)
            UnsubclassWindow();
        else
            Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    auto& map = HandleMap();
    auto it = map.find(hWnd);
    return it == map.end() ? nullptr : it->second;
}

BOOL CWnd::Attach(HWND hWnd)
{
    // Keeps one object per window and one window per object. Null is refused too, so looking up a
    // null handle finds nothing.
    if (!hWnd || m_hWnd || FromHandlePermanent(hWnd))
        return FALSE;
    m_hWnd = hWnd;
    HandleMap()[hWnd] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd)
        HandleMap().erase(hWnd);
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    // Runs with m_hWnd set but the old procedure still in place, so messages sent from here do not
    // reach WindowProc.
    PreSubclassWindow();
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(int nID, CWnd* pParent)
{
    return pParent ? SubclassWindow(GetDlgItem(pParent->m_hWnd, nID)) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    // When the window is already gone there is no procedure to restore, only the map entry to
    // drop.
    if (m_pfnSuper && IsWindow(m_hWnd))
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (!pWnd)
        return platform::DefWindowProc(hWnd, message, wParam, lParam);
    try {
        return pWnd->WindowProc(message, wParam, lParam);
    } catch (const CException& e) {
        // The framework reports a handler's exception to the user; the handler ends there.
        e.ReportError();
    } catch (const std::exception& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONSTOP);
    }
    // Reached only after a caught exception: the message is then answered with 0.
    return 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CurrentMessage previous = m_current;
    m_current = {message, wParam, lParam};
    // A handler may send further messages to the same window, so the outer message is put back on
    // leaving, also by exception; Default would otherwise pass on the inner one.
    struct CRestore {
        CurrentMessage& current;
        CurrentMessage previous;
        ~CRestore() { current = previous; }
    } restore{m_current, previous};
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    HWND hChild = nullptr;
    switch (message) {
    case WM_DRAWITEM:
        hChild = lParam ? reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
        break;
    case WM_MEASUREITEM:
        // WM_MEASUREITEM carries a control ID but no window handle, so the child is looked up by
        // ID.
        hChild = lParam ? GetDlgItem(m_hWnd, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID))
                        : nullptr;
        break;
    case WM_COMMAND:
        // Null for menu and accelerator commands, which then have no child to reflect to.
        hChild = reinterpret_cast<HWND>(lParam);
        break;
    case WM_DESTROY:
        OnDestroy();
        *pResult = 0;
        // TRUE keeps WindowProc from calling DefWindowProc again, as the base OnDestroy has
        // already passed the message on.
        return TRUE;
    case WM_NCDESTROY: {
        OnNcDestroy();
        *pResult = 0;
        return TRUE;
    }
    default:
        return FALSE;
    }
    // Reflect the notification to the child that sent it, if it is an object of ours.
    if (CWnd* pChild = FromHandlePermanent(hChild); pChild && pChild != this)
        if (pChild->OnChildNotify(message, wParam, lParam, pResult))
            return TRUE;
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*pResult*/)
{
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return platform::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

void CWnd::OnNcDestroy()
{
    // Must come first, as it needs m_hWnd and m_pfnSuper, both cleared below.
    Default();
    // The window is gone after this message: let go of it.
    m_pfnSuper = nullptr;
    Detach();
    PostNcDestroy();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return platform::SendMessage(m_hWnd, message, wParam, lParam);
}

int CWnd::GetDlgCtrlID() const { return platform::GetDlgCtrlID(m_hWnd); }
HWND CWnd::GetDlgItemHwnd(int nID) const { return platform::GetDlgItem(m_hWnd, nID); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return platform::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return platform::IsWindowEnabled(m_hWnd); }
HFONT CWnd::GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
void CWnd::SetFont(HFONT hFont, BOOL bRedraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw);
}
void CWnd::Paint(HDC hDC) { SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(hDC)); }

}  // namespace platform
