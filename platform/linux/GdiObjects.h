// The records behind the drawing handles, shared by the raster stand-ins (GdiDevice, GdiText,
// ImageList). Not for callers: they only see handles.
#pragma once

#include "GdiSurface.h"
#include "WinGdi.h"

#include <cstdint>
#include <vector>

namespace platform::gdi {

struct DeviceContext;

// Every GDI object; handles are GdiObject pointers checked against the live set before use.
struct GdiObject {
    explicit GdiObject(DWORD nType) : nType(nType) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    DWORD nType;  // OBJ_...
    bool bStock = false;
};

struct Bitmap : GdiObject {
    Bitmap(int w, int h) : GdiObject(OBJ_BITMAP), nWidth(w), nHeight(h), vecBits(static_cast<size_t>(w) * h) {}
    int nWidth;
    int nHeight;
    std::vector<std::uint32_t> vecBits;      // 0x00RRGGBB, top-down
    DeviceContext* pSelectedInto = nullptr;  // a bitmap is in at most one DC
};

struct Brush : GdiObject {
    Brush(COLORREF cr, bool bNull) : GdiObject(OBJ_BRUSH), crColor(cr), bNull(bNull) {}
    COLORREF crColor;
    bool bNull;
};

struct Pen : GdiObject {
    Pen(int nStyle, int nWidth, COLORREF cr) : GdiObject(OBJ_PEN), nStyle(nStyle), nWidth(nWidth), crColor(cr) {}
    int nStyle;
    int nWidth;
    COLORREF crColor;
};

struct Font;  // GdiText.cpp

// From GdiText.cpp: the stock font (null when no font file can be found) and GetObject on fonts.
HGDIOBJ StockFont();
int GetFontObject(HGDIOBJ hFont, int cbBuffer, void* pBuffer);

struct DeviceContext {
    GdiSurface surface;  // first, so an HDC points at it (GdiSurface.h)
    bool bMemory = false;
    HWND hWnd = nullptr;
    Bitmap* pBitmap = nullptr;
    HGDIOBJ hBitmap = nullptr;
    HGDIOBJ hBrush = nullptr;
    HGDIOBJ hPen = nullptr;
    HGDIOBJ hFont = nullptr;
    COLORREF crBk = RGB(255, 255, 255);
    COLORREF crText = RGB(0, 0, 0);
    int nBkMode = OPAQUE;
    POINT ptCurrent{0, 0};
};

// Live objects only: null for unknown or deleted handles and for other kinds.
GdiObject* FromHandle(HGDIOBJ h);
template <class T>
T* FromHandleAs(HGDIOBJ h, DWORD nType)
{
    GdiObject* p = FromHandle(h);
    return p && p->nType == nType ? static_cast<T*>(p) : nullptr;
}
DeviceContext* FromHdc(HDC hdc);
HGDIOBJ Register(GdiObject* pObject);  // takes ownership
void Destroy(HGDIOBJ h);               // deletes an object, stock or not (owners of internal objects)

// Pixel helpers.
constexpr std::uint32_t ToPixel(COLORREF cr)
{
    return (static_cast<std::uint32_t>(GetRValue(cr)) << 16) | (static_cast<std::uint32_t>(GetGValue(cr)) << 8) |
           GetBValue(cr);
}
constexpr COLORREF FromPixel(std::uint32_t px)
{
    return RGB(static_cast<BYTE>(px >> 16), static_cast<BYTE>(px >> 8), static_cast<BYTE>(px));
}
// Fills the logical rectangle, clipped.
void FillPixels(DeviceContext& dc, RECT rc, std::uint32_t nPixel);
// Blends a colour over a pixel with coverage 0..255.
void BlendPixel(DeviceContext& dc, int x, int y, std::uint32_t nPixel, unsigned nCoverage);

}  // namespace platform::gdi
