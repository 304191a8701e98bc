// Device contexts, bitmaps, brushes, pens and the plain raster operations on them: the part of
// GDI and USER drawing that the dialog's controls and the check list use. Every bitmap is 32 bits
// per pixel; a DC paints on its selected bitmap (memory DC) or on a window's client surface.
//
// Window DCs: GetDC(hwnd) asks the window surface resolver, which the window system installs, for
// the window's raster and client area. Without a resolver, or when it does not know the window, a
// window DC behaves as the desktop DC. The desktop has no pixels of its own here: drawing on it is
// clipped away, but it serves as the reference for compatible DCs and bitmaps.
#pragma once

#include "WinGdi.h"
#include "GdiApi.h"

#include <cstdint>
#include <functional>

namespace platform {

// What the window system answers for a window: its raster (pixels as in GdiSurface.h) and where
// its client area lies in it. The pixels must stay valid until the DC is released.
struct WindowSurface {
    std::uint32_t* pBits = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    int nStride = 0;  // pixels per row
    int nClientX = 0;
    int nClientY = 0;
    int nClientWidth = 0;
    int nClientHeight = 0;
};

// Answers the surface of a window; false when the window has none.
using WindowSurfaceResolver = std::function<bool(HWND hWnd, WindowSurface& surface)>;

// Installs (or, with an empty function, removes) the resolver GetDC uses for windows.
TASKCONV_SYSTEM_API void SetWindowSurfaceResolver(WindowSurfaceResolver fnResolver);

// The desktop window's handle (a fixed value; GetDC of it is the desktop DC).
TASKCONV_SYSTEM_API HWND GetDesktopWindow();

// Device contexts.
TASKCONV_SYSTEM_API HDC GetDC(HWND hWnd);               // null or the desktop window: the desktop DC
TASKCONV_SYSTEM_API int ReleaseDC(HWND hWnd, HDC hdc);  // 1 when released
TASKCONV_SYSTEM_API HDC CreateCompatibleDC(HDC hdc);    // a memory DC with a 1x1 default bitmap selected
TASKCONV_SYSTEM_API BOOL DeleteDC(HDC hdc);

// Bitmaps: always 32 bits per pixel, top-down, zero-filled (black) when created.
TASKCONV_SYSTEM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight);
// Only 1 plane of 32 bits is supported (null otherwise); pBits, when given, holds top-down
// 0x00RRGGBB rows of nWidth pixels.
TASKCONV_SYSTEM_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* pBits);
// BITMAP for a bitmap (bmBits points at its pixels), LOGFONTA for a font; bytes copied or 0.
TASKCONV_SYSTEM_API int GetObject(HGDIOBJ hObject, int cbBuffer, void* pBuffer);
TASKCONV_SYSTEM_API DWORD GetObjectType(HGDIOBJ hObject);  // OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN, OBJ_FONT or 0

// Objects in DCs.
TASKCONV_SYSTEM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject);  // the previously selected object of that kind
TASKCONV_SYSTEM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT nObjectType);
TASKCONV_SYSTEM_API BOOL DeleteObject(HGDIOBJ hObject);  // FALSE for stock objects' no-op and for unknown handles
TASKCONV_SYSTEM_API HGDIOBJ GetStockObject(int nObject);

// Brushes and pens.
TASKCONV_SYSTEM_API HBRUSH CreateSolidBrush(COLORREF crColor);
TASKCONV_SYSTEM_API HPEN CreatePen(int nStyle, int nWidth, COLORREF crColor);

// System colours of the classic 3D scheme; the brushes are stock objects.
TASKCONV_SYSTEM_API DWORD GetSysColor(int nIndex);
TASKCONV_SYSTEM_API HBRUSH GetSysColorBrush(int nIndex);

// DC attributes; each setter returns the previous value.
TASKCONV_SYSTEM_API COLORREF SetBkColor(HDC hdc, COLORREF crColor);
TASKCONV_SYSTEM_API COLORREF GetBkColor(HDC hdc);
TASKCONV_SYSTEM_API COLORREF SetTextColor(HDC hdc, COLORREF crColor);
TASKCONV_SYSTEM_API COLORREF GetTextColor(HDC hdc);
TASKCONV_SYSTEM_API int SetBkMode(HDC hdc, int nMode);
TASKCONV_SYSTEM_API int GetBkMode(HDC hdc);

// Filling and framing. A brush may also be a system colour index + 1, as window classes pass it.
TASKCONV_SYSTEM_API int FillRect(HDC hdc, const RECT* pRect, HBRUSH hBrush);
TASKCONV_SYSTEM_API int FrameRect(HDC hdc, const RECT* pRect, HBRUSH hBrush);
// The dotted focus frame, drawn by inverting every other pixel (drawing it twice removes it).
TASKCONV_SYSTEM_API BOOL DrawFocusRect(HDC hdc, const RECT* pRect);
// The classic 3D edges; BF_ADJUST shrinks *pRect by what was drawn.
TASKCONV_SYSTEM_API BOOL DrawEdge(HDC hdc, RECT* pRect, UINT nEdge, UINT nFlags);

// Lines with the selected pen; LineTo leaves the end point out and moves the current position.
TASKCONV_SYSTEM_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* pOld);
TASKCONV_SYSTEM_API BOOL LineTo(HDC hdc, int x, int y);

// Single pixels; CLR_INVALID outside the DC's raster.
TASKCONV_SYSTEM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor);
TASKCONV_SYSTEM_API COLORREF GetPixel(HDC hdc, int x, int y);

// Copies a block of pixels (SRCCOPY only).
TASKCONV_SYSTEM_API BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD nRop);

}  // namespace platform
