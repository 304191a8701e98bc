// The framework's window object: a C++ object attached to a window handle. Messages reach it
// through WindowProc, which hands them to OnWndMsg, the class's message map: a class handles its
// messages there and passes the rest to its base class. What no class handles goes to the
// window procedure the window had before it was subclassed (Default). A parent reflects the
// owner-draw and command notifications of its children to them through OnChildNotify first.
#pragma once

#include "WinUser.h"
#include "WindowSystem.h"

namespace platform {

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Detaches (and unsubclasses) a window still attached.
    virtual ~CWnd();

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to a window in this module; null when none is.
    static CWnd* FromHandlePermanent(HWND hWnd);

    BOOL Attach(HWND hWnd);
    HWND Detach();
    // Attaches, runs PreSubclassWindow, then routes the window's messages through this object.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(int nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Called before the window's messages start coming to this object.
    virtual void PreSubclassWindow() {}
    // A child's notification (WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_COMMAND) reflected
    // by its parent; TRUE (with *pResult) when this object handled it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message map: TRUE with *pResult when handled.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The handling of the window procedure this object replaced.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    int GetDlgCtrlID() const;
    HWND GetDlgItemHwnd(int nID) const;
    DWORD GetStyle() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    HFONT GetFont() const;
    void SetFont(HFONT hFont, BOOL bRedraw = TRUE);
    // Asks the window to paint itself into hDC (owner-drawn lists draw their entries).
    void Paint(HDC hDC);

    HWND m_hWnd = nullptr;

protected:
    // The handling of the message being dispatched, by the replaced window procedure.
    LRESULT Default();
    // WM_DESTROY.
    virtual void OnDestroy() { Default(); }
    // The last message: the object lets go of the window.
    virtual void OnNcDestroy();
    // After WM_NCDESTROY; an object that deletes itself does it here.
    virtual void PostNcDestroy() {}

    WNDPROC m_pfnSuper = nullptr;

    // The window procedure of every subclassed window of this module.
    static LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage m_current{};
};

}  // namespace platform
