// The window system the dialogs run on, process-wide as on the home platform: windows with a
// window procedure that can be subclassed, the built-in control classes "button", "static" and
// "listbox", the dialog manager with its modal loop, and the message box. There is no screen:
// what the user sees and does is the business of the installed window driver (WindowDriver.h).
#pragma once

#include <functional>

#include "DialogTemplate.h"
#include "GdiDevice.h"
#include "SystemApi.h"
#include "WinUser.h"

namespace platform {

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// Creates a window of a built-in class ("button", "static", "listbox", case-insensitive);
// position and size in pixels relative to the parent. Null for an unknown class.
TASKCONV_SYSTEM_API HWND CreateWindowEx(DWORD dwExStyle, const char* szClassName, const char* szWindowName,
                                        DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                                        int nID);
// Sends WM_DESTROY to the window, destroys its children, sends WM_NCDESTROY.
TASKCONV_SYSTEM_API BOOL DestroyWindow(HWND hWnd);
TASKCONV_SYSTEM_API BOOL IsWindow(HWND hWnd);

// 0 for a window that does not exist.
TASKCONV_SYSTEM_API LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
TASKCONV_SYSTEM_API LRESULT CallWindowProc(WNDPROC pfn, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling of every window: text, font, close.
TASKCONV_SYSTEM_API LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure of dialogs: calls the dialog procedure, then the dialog manager's default.
TASKCONV_SYSTEM_API LRESULT DefDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// GWLP_WNDPROC, GWLP_ID, GWL_STYLE, GWLP_USERDATA and, for a dialog, DWLP_MSGRESULT. Set
// returns the previous value.
TASKCONV_SYSTEM_API LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);
TASKCONV_SYSTEM_API LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR nValue);

TASKCONV_SYSTEM_API HWND GetParent(HWND hWnd);
TASKCONV_SYSTEM_API HWND GetDlgItem(HWND hDlg, int nID);
TASKCONV_SYSTEM_API int GetDlgCtrlID(HWND hWnd);
// Child windows in creation (template, tab) order.
TASKCONV_SYSTEM_API int GetChildCount(HWND hWnd);
TASKCONV_SYSTEM_API HWND GetChild(HWND hWnd, int nIndex);
// Class name as created ("button"); "" for no window.
TASKCONV_SYSTEM_API const char* GetClassName(HWND hWnd);
TASKCONV_SYSTEM_API BOOL EnableWindow(HWND hWnd, BOOL bEnable);
TASKCONV_SYSTEM_API BOOL IsWindowEnabled(HWND hWnd);
TASKCONV_SYSTEM_API HWND SetFocus(HWND hWnd);
TASKCONV_SYSTEM_API HWND GetFocus();
// Relative to the parent's client area, in pixels.
TASKCONV_SYSTEM_API BOOL GetWindowRect(HWND hWnd, RECT* pRect);
// Marks part of a window (client coordinates; null for all of it) to be painted again. The Linux
// window system paints a dialog whole whenever a driver asks, so there it only checks the window.
TASKCONV_SYSTEM_API BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase);

// Dialog units to pixels with the dialog's base units.
TASKCONV_SYSTEM_API BOOL MapDialogRect(HWND hDlg, RECT* pRect);
// Base units (average character width and height in pixels) of a dialog font. The provider
// stands in for font metrics; until one is installed (or when null) every font has 6 x 13.
using DialogBaseUnitsProvider = std::function<SIZE(const char* szFace, WORD wPointSize)>;
TASKCONV_SYSTEM_API void SetDialogBaseUnitsProvider(DialogBaseUnitsProvider provider);
TASKCONV_SYSTEM_API SIZE GetDialogBaseUnits(HWND hDlg);
// The font a dialog uses (the one its template names), sent to its controls with WM_SETFONT.
TASKCONV_SYSTEM_API HFONT GetDialogFont(HWND hDlg);
// Face and size of a font the window system made; false for an unknown handle.
TASKCONV_SYSTEM_API BOOL GetFontDescription(HFONT hFont, const char** pszFace, WORD* pwPointSize);
// Character height in pixels of the font set on a window (the dialog's base unit height).
TASKCONV_SYSTEM_API int GetWindowFontHeight(HWND hWnd);

// Runs a dialog modally from its template: creates the dialog and its controls, sends
// WM_INITDIALOG with lParam, gives the focus to the first tab stop when that returns TRUE, and
// takes input from the window driver until EndDialog; then destroys the dialog. Returns the
// EndDialog result, or -1 when the dialog cannot be shown (no window driver installed, no template).
TASKCONV_SYSTEM_API INT_PTR DialogBoxIndirectParam(HINSTANCE hInstance, const DialogTemplate* pTemplate,
                                                   HWND hWndParent, DLGPROC pfnDialogProc, LPARAM lParam);
// Ends the modal loop after the current message; the window stays until the loop ends.
TASKCONV_SYSTEM_API BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// The template a dialog was made from; null for other windows.
TASKCONV_SYSTEM_API const DialogTemplate* GetDialogTemplate(HWND hDlg);

// The dialog's picture. The window system keeps a raster per dialog, the size of its window
// (client area plus the modal frame and caption); window DCs of the dialog and its controls
// (GetDC) paint on it through the surface resolver. PaintDialog draws the frame, then sends
// WM_PAINT (wParam: the control's DC) to every visible control in template order: buttons,
// statics and list boxes paint themselves, owner-drawn lists through WM_DRAWITEM to the dialog.
// Nothing is drawn unless a driver asks for it.
TASKCONV_SYSTEM_API BOOL PaintDialog(HWND hDlg);
// The raster as the last PaintDialog left it: pBits, nWidth, nHeight, nStride of the whole window
// and where its client area lies. FALSE before the first PaintDialog.
TASKCONV_SYSTEM_API BOOL GetDialogRaster(HWND hDlg, WindowSurface* pSurface);
// Where the caption, the close box and the client area lie in the dialog's raster.
TASKCONV_SYSTEM_API BOOL GetDialogFrame(HWND hDlg, RECT* pCaption, RECT* pCloseBox, RECT* pClient);
// Installs the base-units provider that measures each dialog font as the dialog manager does
// (GetFontDialogBaseUnits of the font the template names, with the face that stands in for it).
TASKCONV_SYSTEM_API void UseFontMetricsForDialogBaseUnits();

// Shown by the window driver; IDOK (or the driver's answer). Without a driver: IDOK at once.
TASKCONV_SYSTEM_API int MessageBox(HWND hWndOwner, const char* szText, const char* szCaption, UINT uType);

}  // namespace platform
