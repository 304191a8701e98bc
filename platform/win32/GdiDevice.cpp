// The drawing functions of api/GdiDevice.h on the system's GDI and USER drawing. The system's
// windows have their own surfaces, so the surface resolver of the Linux window system is not used.
#include "GdiDevice.h"

#include "Win32Ui.h"

namespace platform {

// Forwards the drawing calls to the system functions of the same names. The leading :: picks the
// system function; without it a wrapper here would call itself. Device contexts, bitmaps, brushes
// and pens pass through as plain handles, so the caller keeps the system's ownership rules. The
// resolver is ignored, and no state is kept here.
void SetWindowSurfaceResolver(WindowSurfaceResolver /*fnResolver*/) {}

HWND GetDesktopWindow() { return ::GetDesktopWindow(); }
HDC GetDC(HWND hWnd) { return ::GetDC(hWnd); }
// Pairs with GetDC; a context from CreateCompatibleDC goes to DeleteDC instead.
int ReleaseDC(HWND hWnd, HDC hdc) { return ::ReleaseDC(hWnd, hdc); }
HDC CreateCompatibleDC(HDC hdc) { return ::CreateCompatibleDC(hdc); }
BOOL DeleteDC(HDC hdc) { return ::DeleteDC(hdc); }

// A fresh memory context holds a monochrome bitmap, so pass the window's context here to get a
// colour bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight)
{
    return ::CreateCompatibleBitmap(hdc, nWidth, nHeight);
}
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* pBits)
{
    return ::CreateBitmap(nWidth, nHeight, nPlanes, nBitCount, pBits);
}
// The A variant is named outright, so a font is described by a LOGFONTA, as CreateFontIndirectA
// takes it.
int GetObject(HGDIOBJ hObject, int cbBuffer, void* pBuffer) { return ::GetObjectA(hObject, cbBuffer, pBuffer); }
DWORD GetObjectType(HGDIOBJ hObject) { return ::GetObjectType(hObject); }

// Returns the object that was selected before. Select it back before deleting hObject, since an
// object must not be deleted while a context holds it.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject) { return ::SelectObject(hdc, hObject); }
HGDIOBJ GetCurrentObject(HDC hdc, UINT nObjectType) { return ::GetCurrentObject(hdc, nObjectType); }
BOOL DeleteObject(HGDIOBJ hObject) { return ::DeleteObject(hObject); }
HGDIOBJ GetStockObject(int nObject) { return ::GetStockObject(nObject); }

HBRUSH CreateSolidBrush(COLORREF crColor) { return ::CreateSolidBrush(crColor); }
HPEN CreatePen(int nStyle, int nWidth, COLORREF crColor) { return ::CreatePen(nStyle, nWidth, crColor); }

DWORD GetSysColor(int nIndex) { return ::GetSysColor(nIndex); }
// The system owns this brush, so it must not go to DeleteObject.
HBRUSH GetSysColorBrush(int nIndex) { return ::GetSysColorBrush(nIndex); }

COLORREF SetBkColor(HDC hdc, COLORREF crColor) { return ::SetBkColor(hdc, crColor); }
COLORREF GetBkColor(HDC hdc) { return ::GetBkColor(hdc); }
COLORREF SetTextColor(HDC hdc, COLORREF crColor) { return ::SetTextColor(hdc, crColor); }
COLORREF GetTextColor(HDC hdc) { return ::GetTextColor(hdc); }
int SetBkMode(HDC hdc, int nMode) { return ::SetBkMode(hdc, nMode); }
int GetBkMode(HDC hdc) { return ::GetBkMode(hdc); }

int FillRect(HDC hdc, const RECT* pRect, HBRUSH hBrush) { return ::FillRect(hdc, pRect, hBrush); }
int FrameRect(HDC hdc, const RECT* pRect, HBRUSH hBrush) { return ::FrameRect(hdc, pRect, hBrush); }
// Drawn by XOR: a second call with the same rectangle removes the first.
BOOL DrawFocusRect(HDC hdc, const RECT* pRect) { return ::DrawFocusRect(hdc, pRect); }
// With BF_ADJUST in nFlags the rectangle shrinks to the area inside the edge, hence the non-const
// pointer.
BOOL DrawEdge(HDC hdc, RECT* pRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(hdc, pRect, nEdge, nFlags); }

BOOL MoveToEx(HDC hdc, int x, int y, POINT* pOld) { return ::MoveToEx(hdc, x, y, pOld); }
// The end point is not drawn but becomes the current position, so chained calls continue from it.
BOOL LineTo(HDC hdc, int x, int y) { return ::LineTo(hdc, x, y); }

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor) { return ::SetPixel(hdc, x, y, crColor); }
COLORREF GetPixel(HDC hdc, int x, int y) { return ::GetPixel(hdc, x, y); }

BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD nRop)
{
    return ::BitBlt(hdcDest, x, y, cx, cy, hdcSrc, x1, y1, nRop);
}

}  // namespace platform
