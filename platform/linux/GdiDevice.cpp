/*
 * Implements a GDI-style drawing API in software, writing 32-bit pixels straight into window or
 * bitmap memory. Object and DC handles are addresses cast to handle types, and two sets of live
 * pointers decide whether a handle is valid before it is dereferenced. GetDC or CreateCompatibleDC
 * makes a context whose surface holds a pixel pointer, an origin and a clip box; SelectObject
 * swaps its tools and, for memory contexts, the bitmap that the surface points at. Drawing calls
 * then go through FillPixels or PutPixel. A window surface resolver must be installed before GetDC
 * can reach window pixels.
 */
#include "GdiDevice.h"

#include "GdiObjects.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

namespace platform {
namespace gdi {
namespace {

// Kept inside a function so that the set is built on first use, even when a static initialiser
// elsewhere creates an object early.
std::unordered_set<GdiObject*>& LiveObjects()
{
    static std::unordered_set<GdiObject*> set;
    return set;
}

std::unordered_set<DeviceContext*>& LiveDcs()
{
    static std::unordered_set<DeviceContext*> set;
    return set;
}

// Holds an empty function until SetWindowSurfaceResolver is called, so GetDC tests it before
// calling it.
WindowSurfaceResolver& Resolver()
{
    static WindowSurfaceResolver fn;
    return fn;
}

// Only the address matters: it gives the desktop a unique, non-null HWND that GetDC can recognise.
char g_desktopTag;

// The stock flag makes DeleteObject leave the object alone and exempts a bitmap from the
// one-DC-at-a-time rule in SelectObject.
HGDIOBJ MakeStock(GdiObject* p)
{
    p->bStock = true;
    return Register(p);
}

// The classic 3D scheme ("Windows Standard" of the 2000 era): grey faces, navy highlight and
// caption, white windows.
constexpr std::array<COLORREF, 31> kSysColors = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25, unused
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

// One 1x1 bitmap shared by the new memory DCs. It has to be stock, because it can be selected into
// many of them at once.
HGDIOBJ DefaultBitmap()
{
    static HGDIOBJ h = MakeStock(new Bitmap(1, 1));
    return h;
}

// Points the DC at the bitmap's own pixels, with no origin shift and the whole bitmap as clip box.
// A null bitmap gives a null pointer and an empty clip, so fills do nothing. The stride counts
// pixels, not bytes.
void SetSurfaceToBitmap(DeviceContext& dc, Bitmap* pBitmap)
{
    GdiSurface& s = dc.surface;
    s.pBits = pBitmap ? pBitmap->vecBits.data() : nullptr;
    s.nWidth = pBitmap ? pBitmap->nWidth : 0;
    s.nHeight = pBitmap ? pBitmap->nHeight : 0;
    s.nStride = s.nWidth;
    s.nOriginX = s.nOriginY = 0;
    s.nClipLeft = s.nClipTop = 0;
    s.nClipRight = s.nWidth;
    s.nClipBottom = s.nHeight;
}

// The zeroed surface has no pixels and an empty clip box, so a DC is harmless to fill until a
// caller attaches a surface. The magic and version are written after the memset, which would
// otherwise wipe them.
DeviceContext* NewDc()
{
    auto* p = new DeviceContext;
    std::memset(&p->surface, 0, sizeof p->surface);
    p->surface.nMagic = GDI_SURFACE_MAGIC;
    p->surface.nVersion = GDI_SURFACE_VERSION;
    p->hBrush = GetStockObject(WHITE_BRUSH);
    p->hPen = GetStockObject(BLACK_PEN);
    p->hFont = GetStockObject(SYSTEM_FONT);
    LiveDcs().insert(p);
    return p;
}

// Objects other than bitmaps keep no link back to their DC, so the answer comes from scanning the
// four slots of each live DC.
bool IsSelectedAnywhere(HGDIOBJ h)
{
    for (DeviceContext* p : LiveDcs())
        if (p->hBitmap == h || p->hBrush == h || p->hPen == h || p->hFont == h)
            return true;
    return false;
}

// A brush's colour, or false when it paints nothing.
bool BrushColor(HBRUSH hBrush, COLORREF& cr)
{
    // Values 1 to 31 are a system colour index plus one rather than a pointer, so they must be
    // tested before the handle lookup. For example, COLOR_WINDOW + 1 is 6 and reads kSysColors[5],
    // which is white.
    auto nValue = reinterpret_cast<std::uintptr_t>(hBrush);
    if (nValue >= 1 && nValue <= kSysColors.size()) {
        cr = kSysColors[nValue - 1];
        return true;
    }
    Brush* p = FromHandleAs<Brush>(hBrush, OBJ_BRUSH);
    if (!p || p->bNull)
        return false;
    cr = p->crColor;
    return true;
}

void PutPixel(DeviceContext& dc, int x, int y, std::uint32_t px) { GdiSurfacePut(dc.surface, x, y, px); }

// The end x1 is exclusive: x0 = 2 and x1 = 5 paints columns 2, 3 and 4. VLine treats y1 the same
// way.
void HLine(DeviceContext& dc, int x0, int x1, int y, COLORREF cr)
{
    FillPixels(dc, RECT{x0, y, x1, y + 1}, ToPixel(cr));
}
void VLine(DeviceContext& dc, int x, int y0, int y1, COLORREF cr)
{
    FillPixels(dc, RECT{x, y0, x + 1, y1}, ToPixel(cr));
}

}  // namespace

// The address is looked up before anything is read through it, so a null, deleted or foreign
// handle gives null instead of a bad access.
GdiObject* FromHandle(HGDIOBJ h)
{
    auto* p = reinterpret_cast<GdiObject*>(h);
    return p && LiveObjects().count(p) ? p : nullptr;
}

// DCs live in their own set, so an object handle passed as an HDC is not found, and neither is a
// DC passed as an object.
DeviceContext* FromHdc(HDC hdc)
{
    auto* p = reinterpret_cast<DeviceContext*>(hdc);
    return p && LiveDcs().count(p) ? p : nullptr;
}

// From here on the object is owned through its handle and lives until DeleteObject or Destroy
// frees it.
HGDIOBJ Register(GdiObject* pObject)
{
    LiveObjects().insert(pObject);
    return reinterpret_cast<HGDIOBJ>(pObject);
}

// Skips the stock and selection checks that DeleteObject makes, so the caller must know that no DC
// still uses the object.
void Destroy(HGDIOBJ h)
{
    if (GdiObject* p = FromHandle(h)) {
        LiveObjects().erase(p);
        delete p;
    }
}

// Shifts the rectangle by the surface origin and then cuts it to the clip box. With origin 10 and
// clip 10 to 50, columns -5 to 8 become 5 to 18 and are cut to 10 to 18, so 8 pixels per row are
// written.
void FillPixels(DeviceContext& dc, RECT rc, std::uint32_t nPixel)
{
    GdiSurface& s = dc.surface;
    if (!s.pBits)
        return;
    int l = std::max(rc.left + s.nOriginX, s.nClipLeft);
    int t = std::max(rc.top + s.nOriginY, s.nClipTop);
    int r = std::min(rc.right + s.nOriginX, s.nClipRight);
    int b = std::min(rc.bottom + s.nOriginY, s.nClipBottom);
    // An empty or inverted row range ends the loop at once, but the column range can be empty on
    // its own, hence the max with 0. The row offset is widened before it is multiplied by the
    // stride.
    for (int y = t; y < b; ++y)
        std::fill_n(s.pBits + static_cast<std::intptr_t>(y) * s.nStride + l, std::max(0, r - l), nPixel);
}

// Mixes a colour over the existing pixel, with coverage running from 0 (keep the old pixel) to 255
// (replace it). Both ends return early, so only partial coverage reads the surface.
void BlendPixel(DeviceContext& dc, int x, int y, std::uint32_t nPixel, unsigned nCoverage)
{
    if (nCoverage == 0)
        return;
    if (nCoverage >= 255) {
        PutPixel(dc, x, y, nPixel);
        return;
    }
    std::uint32_t old = GdiSurfaceGet(dc.surface, x, y);
    std::uint32_t out = 0;
    // Handles the three low bytes one by one; the top byte of the result stays 0. Adding 127
    // rounds to nearest: new 100 over old 50 at coverage 64 gives (6400 + 9550 + 127) / 255 = 63.
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned a = (nPixel >> shift) & 0xFF, b = (old >> shift) & 0xFF;
        out |= ((a * nCoverage + b * (255 - nCoverage) + 127) / 255) << shift;
    }
    PutPixel(dc, x, y, out);
}

}  // namespace gdi

using namespace gdi;

// Affects later GetDC calls only, since existing DCs hold their own copy of the surface values.
void SetWindowSurfaceResolver(WindowSurfaceResolver fnResolver) { Resolver() = std::move(fnResolver); }

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(&g_desktopTag); }

// Returns a DC even when no window surface is available. Such a DC still keeps colours, tools and
// position, but it has no pixels to fill. When there is a surface, the DC borrows the window's
// pixel memory.
HDC GetDC(HWND hWnd)
{
    DeviceContext* p = NewDc();
    WindowSurface ws;
    if (hWnd && hWnd != GetDesktopWindow() && Resolver() && Resolver()(hWnd, ws) && ws.pBits && ws.nWidth > 0 &&
        ws.nHeight > 0 && ws.nStride >= ws.nWidth) {
        GdiSurface& s = p->surface;
        p->hWnd = hWnd;
        s.pBits = ws.pBits;
        s.nWidth = ws.nWidth;
        s.nHeight = ws.nHeight;
        s.nStride = ws.nStride;
        s.nOriginX = ws.nClientX;
        s.nOriginY = ws.nClientY;
        // The origin keeps its raw value while the clip box is held inside the buffer. A client
        // area at x = -3 and 20 wide in a 10-pixel-wide window gives left 0 and right 10. Using
        // the clipped left and top as lower bounds keeps the box from turning negative.
        s.nClipLeft = std::clamp(ws.nClientX, 0, ws.nWidth);
        s.nClipTop = std::clamp(ws.nClientY, 0, ws.nHeight);
        s.nClipRight = std::clamp(ws.nClientX + ws.nClientWidth, s.nClipLeft, ws.nWidth);
        s.nClipBottom = std::clamp(ws.nClientY + ws.nClientHeight, s.nClipTop, ws.nHeight);
    }
    return reinterpret_cast<HDC>(p);
}

// Memory DCs are refused because their bitmap's back pointer has to be cleared, which DeleteDC
// does.
int ReleaseDC(HWND, HDC hdc)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p || p->bMemory)
        return 0;
    LiveDcs().erase(p);
    delete p;
    return 1;
}

// The argument is only checked: null is accepted, a dead handle is not, and nothing is copied from
// it. Starting with a real bitmap selected means the first SelectObject of another bitmap has a
// handle to return.
HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc && !FromHdc(hdc))
        return nullptr;
    DeviceContext* p = NewDc();
    p->bMemory = true;
    p->hBitmap = DefaultBitmap();
    p->pBitmap = FromHandleAs<Bitmap>(p->hBitmap, OBJ_BITMAP);
    SetSurfaceToBitmap(*p, p->pBitmap);
    return reinterpret_cast<HDC>(p);
}

BOOL DeleteDC(HDC hdc)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p)
        return FALSE;
    // The bitmap outlives the DC, so its back pointer must be cleared. Otherwise it would name a
    // freed DC, and SelectObject would refuse to put the bitmap into another one.
    if (p->pBitmap && !p->pBitmap->bStock)
        p->pBitmap->pSelectedInto = nullptr;
    LiveDcs().erase(p);
    delete p;
    return TRUE;
}

// The DC only has to be live; the bitmap is 32-bit whatever surface that DC has.
HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight)
{
    if (!FromHdc(hdc))
        return nullptr;
    return CreateBitmap(nWidth, nHeight, 1, 32, nullptr);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* pBits)
{
    // A limit that keeps width * height * 4 far from overflow and from absurd allocations.
    constexpr long long kMaxPixels = 1LL << 26;
    // The product is computed in 64 bits, so it cannot wrap before the test. 8192 x 8192 is
    // exactly the limit and passes; 8193 x 8192 does not.
    if (nPlanes != 1 || nBitCount != 32 || nWidth <= 0 || nHeight <= 0 ||
        static_cast<long long>(nWidth) * nHeight > kMaxPixels)
        return nullptr;
    auto* p = new Bitmap(nWidth, nHeight);
    // The caller's buffer must hold as many 32-bit pixels as vecBits does, since they are copied
    // as one block with no row padding.
    if (pBits)
        std::memcpy(p->vecBits.data(), pBits, p->vecBits.size() * sizeof(std::uint32_t));
    return Register(p);
}

// A null buffer asks for the size needed for a bitmap, and one that is too small gets 0. Fonts are
// passed on to GetFontObject; brushes and pens give 0.
int GetObject(HGDIOBJ hObject, int cbBuffer, void* pBuffer)
{
    GdiObject* p = FromHandle(hObject);
    if (!p)
        return 0;
    if (p->nType == OBJ_BITMAP) {
        auto* pBitmap = static_cast<Bitmap*>(p);
        if (!pBuffer)
            return sizeof(BITMAP);
        if (cbBuffer < static_cast<int>(sizeof(BITMAP)))
            return 0;
        BITMAP bm{};
        bm.bmWidth = pBitmap->nWidth;
        bm.bmHeight = pBitmap->nHeight;
        bm.bmWidthBytes = pBitmap->nWidth * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 32;
        // This is the bitmap's live storage, not a copy: writes through it change the bitmap, and
        // the pointer dies with it.
        bm.bmBits = pBitmap->vecBits.data();
        std::memcpy(pBuffer, &bm, sizeof bm);
        return sizeof bm;
    }
    if (p->nType == OBJ_FONT)
        return GetFontObject(hObject, cbBuffer, pBuffer);
    return 0;
}

DWORD GetObjectType(HGDIOBJ hObject)
{
    GdiObject* p = FromHandle(hObject);
    return p ? p->nType : 0;
}

// Puts the object into the slot for its type and returns the previous handle, so the caller can
// select it back later. Null means that nothing was changed.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject)
{
    DeviceContext* pDc = FromHdc(hdc);
    GdiObject* p = FromHandle(hObject);
    if (!pDc || !p)
        return nullptr;
    HGDIOBJ hOld = nullptr;
    switch (p->nType) {
    case OBJ_BITMAP: {
        auto* pBitmap = static_cast<Bitmap*>(p);
        // Only memory DCs hold bitmaps, and a bitmap sits in one DC at a time.
        if (!pDc->bMemory || (pBitmap->pSelectedInto && pBitmap->pSelectedInto != pDc))
            return nullptr;
        hOld = pDc->hBitmap;
        // The old bitmap is released before the new one is claimed. When the same bitmap is
        // selected again, the reverse order would leave it marked as free while the DC still draws
        // on it.
        if (pDc->pBitmap && !pDc->pBitmap->bStock)
            pDc->pBitmap->pSelectedInto = nullptr;
        pDc->hBitmap = hObject;
        pDc->pBitmap = pBitmap;
        if (!pBitmap->bStock)
            pBitmap->pSelectedInto = pDc;
        // Without this the surface would go on pointing at the previous bitmap's pixels.
        SetSurfaceToBitmap(*pDc, pBitmap);
        break;
    }
    case OBJ_BRUSH:
        hOld = std::exchange(pDc->hBrush, hObject);
        break;
    case OBJ_PEN:
        hOld = std::exchange(pDc->hPen, hObject);
        break;
    case OBJ_FONT:
        hOld = std::exchange(pDc->hFont, hObject);
        break;
    }
    return hOld;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT nObjectType)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p)
        return nullptr;
    switch (nObjectType) {
    case OBJ_BITMAP:
        return p->hBitmap;
    case OBJ_BRUSH:
        return p->hBrush;
    case OBJ_PEN:
        return p->hPen;
    case OBJ_FONT:
        return p->hFont;
    }
    return nullptr;
}

// A stock object reports success but is kept. An object still selected in a DC is refused and
// stays valid, so callers must select something else there first.
BOOL DeleteObject(HGDIOBJ hObject)
{
    GdiObject* p = FromHandle(hObject);
    if (!p)
        return FALSE;
    if (p->bStock)
        return TRUE;
    // Deleting what a DC still uses would leave it drawing on freed memory.
    if (IsSelectedAnywhere(hObject))
        return FALSE;
    LiveObjects().erase(p);
    delete p;
    return TRUE;
}

// The table is built once, on the first call. Indices within the array that have no entry stay
// null, and an index outside it also gives null.
HGDIOBJ GetStockObject(int nObject)
{
    static const std::array<HGDIOBJ, 18> stock = [] {
        std::array<HGDIOBJ, 18> a{};
        a[WHITE_BRUSH] = MakeStock(new Brush(RGB(255, 255, 255), false));
        a[LTGRAY_BRUSH] = MakeStock(new Brush(RGB(192, 192, 192), false));
        a[GRAY_BRUSH] = MakeStock(new Brush(RGB(128, 128, 128), false));
        a[DKGRAY_BRUSH] = MakeStock(new Brush(RGB(64, 64, 64), false));
        a[BLACK_BRUSH] = MakeStock(new Brush(RGB(0, 0, 0), false));
        a[NULL_BRUSH] = MakeStock(new Brush(0, true));
        a[WHITE_PEN] = MakeStock(new Pen(PS_SOLID, 1, RGB(255, 255, 255)));
        a[BLACK_PEN] = MakeStock(new Pen(PS_SOLID, 1, RGB(0, 0, 0)));
        a[NULL_PEN] = MakeStock(new Pen(PS_NULL, 1, 0));
        a[SYSTEM_FONT] = StockFont();
        a[DEFAULT_GUI_FONT] = a[SYSTEM_FONT];
        return a;
    }();
    return nObject >= 0 && nObject < static_cast<int>(stock.size()) ? stock[nObject] : nullptr;
}

// Only the low 24 bits are kept, so 0x02112233 is stored as 0x00112233.
HBRUSH CreateSolidBrush(COLORREF crColor) { return Register(new Brush(crColor & 0xFFFFFF, false)); }

// A width of 0 or less becomes 1.
HPEN CreatePen(int nStyle, int nWidth, COLORREF crColor)
{
    return Register(new Pen(nStyle, std::max(1, nWidth), crColor & 0xFFFFFF));
}

DWORD GetSysColor(int nIndex)
{
    return nIndex >= 0 && nIndex < static_cast<int>(kSysColors.size()) ? kSysColors[nIndex] : 0;
}

// Brushes are made on first request and cached, so repeated calls return the same handle. Being
// stock, they survive a DeleteObject by the caller, which would otherwise leave a dead handle in
// the cache.
HBRUSH GetSysColorBrush(int nIndex)
{
    static std::array<HGDIOBJ, kSysColors.size()> brushes{};
    if (nIndex < 0 || nIndex >= static_cast<int>(kSysColors.size()))
        return nullptr;
    if (!brushes[nIndex])
        brushes[nIndex] = MakeStock(new Brush(kSysColors[nIndex], false));
    return brushes[nIndex];
}

// Returns the previous colour. Masking to 24 bits keeps a stored colour from ever looking like
// CLR_INVALID, which signals a bad DC.
COLORREF SetBkColor(HDC hdc, COLORREF crColor)
{
    DeviceContext* p = FromHdc(hdc);
    return p ? std::exchange(p->crBk, crColor & 0xFFFFFF) : CLR_INVALID;
}
COLORREF GetBkColor(HDC hdc)
{
    DeviceContext* p = FromHdc(hdc);
    return p ? p->crBk : CLR_INVALID;
}
COLORREF SetTextColor(HDC hdc, COLORREF crColor)
{
    DeviceContext* p = FromHdc(hdc);
    return p ? std::exchange(p->crText, crColor & 0xFFFFFF) : CLR_INVALID;
}
COLORREF GetTextColor(HDC hdc)
{
    DeviceContext* p = FromHdc(hdc);
    return p ? p->crText : CLR_INVALID;
}
// Returns the previous mode, or 0 for a bad DC or an unknown mode, in which case the current mode
// is kept.
int SetBkMode(HDC hdc, int nMode)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p || (nMode != TRANSPARENT && nMode != OPAQUE))
        return 0;
    return std::exchange(p->nBkMode, nMode);
}
int GetBkMode(HDC hdc)
{
    DeviceContext* p = FromHdc(hdc);
    return p ? p->nBkMode : 0;
}

// A brush that paints nothing also gives 0, just like a bad DC or a null rectangle.
int FillRect(HDC hdc, const RECT* pRect, HBRUSH hBrush)
{
    DeviceContext* p = FromHdc(hdc);
    COLORREF cr;
    if (!p || !pRect || !BrushColor(hBrush, cr))
        return 0;
    FillPixels(*p, *pRect, ToPixel(cr));
    return 1;
}

int FrameRect(HDC hdc, const RECT* pRect, HBRUSH hBrush)
{
    DeviceContext* p = FromHdc(hdc);
    COLORREF cr;
    if (!p || !pRect || !BrushColor(hBrush, cr))
        return 0;
    const RECT& r = *pRect;
    // An empty rectangle succeeds without drawing. Without this test, right - 1 would fall left of
    // the rectangle and a stray column could be painted.
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    HLine(*p, r.left, r.right, r.top, cr);
    HLine(*p, r.left, r.right, r.bottom - 1, cr);
    VLine(*p, r.left, r.top, r.bottom, cr);
    VLine(*p, r.right - 1, r.top, r.bottom, cr);
    return 1;
}

// Inverts colours by XOR, so a second call with the same rectangle and unchanged pixels restores
// what was there.
BOOL DrawFocusRect(HDC hdc, const RECT* pRect)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p || !pRect)
        return FALSE;
    const RECT& r = *pRect;
    auto invert = [p](int x, int y) {
        // A checkerboard over the frame keeps the dots aligned at the corners.
        if (((x + y) & 1) == 0)
            PutPixel(*p, x, y, GdiSurfaceGet(p->surface, x, y) ^ 0x00FFFFFFu);
    };
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    for (int x = r.left; x < r.right; ++x) {
        invert(x, r.top);
        // In a one-row rectangle, such as top 5 and bottom 6, both edges are row 5. Inverting it
        // twice would cancel out, so the second pass is skipped; the column loop below does the
        // same for a one-column rectangle.
        if (r.bottom - 1 != r.top)
            invert(x, r.bottom - 1);
    }
    // The corner rows are already done, so the sides start one below the top and stop one above
    // the bottom.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        invert(r.left, y);
        if (r.right - 1 != r.left)
            invert(r.right - 1, y);
    }
    return TRUE;
}

// Draws up to two nested one-pixel rings, outer first, on a copy of the rectangle that shrinks
// after each one. With both rings and all four sides, 0,0,10,10 ends as 2,2,8,8, which is the area
// BF_MIDDLE fills and BF_ADJUST hands back.
BOOL DrawEdge(HDC hdc, RECT* pRect, UINT nEdge, UINT nFlags)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p || !pRect)
        return FALSE;
    RECT r = *pRect;
    auto border = [&](COLORREF crTopLeft, COLORREF crBottomRight) {
        if (r.right <= r.left || r.bottom <= r.top)
            return;
        if (nFlags & BF_TOP)
            HLine(*p, r.left, r.right, r.top, crTopLeft);
        if (nFlags & BF_LEFT)
            VLine(*p, r.left, r.top, r.bottom, crTopLeft);
        // Bottom and right come after top and left, so they win the corner pixels they share.
        if (nFlags & BF_BOTTOM)
            HLine(*p, r.left, r.right, r.bottom - 1, crBottomRight);
        if (nFlags & BF_RIGHT)
            VLine(*p, r.right - 1, r.top, r.bottom, crBottomRight);
        // Only sides that were drawn move inward, so the next ring still reaches the edge on the
        // others.
        if (nFlags & BF_LEFT)
            ++r.left;
        if (nFlags & BF_TOP)
            ++r.top;
        if (nFlags & BF_RIGHT)
            --r.right;
        if (nFlags & BF_BOTTOM)
            --r.bottom;
    };
    // If both the raised and the sunken bit of a ring are set, raised wins.
    if (nEdge & BDR_RAISEDOUTER)
        border(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (nEdge & BDR_SUNKENOUTER)
        border(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (nEdge & BDR_RAISEDINNER)
        border(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    else if (nEdge & BDR_SUNKENINNER)
        border(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    if (nFlags & BF_MIDDLE)
        FillPixels(*p, r, ToPixel(GetSysColor(COLOR_BTNFACE)));
    if (nFlags & BF_ADJUST)
        *pRect = r;
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* pOld)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p)
        return FALSE;
    if (pOld)
        *pOld = p->ptCurrent;
    p->ptCurrent = POINT{x, y};
    return TRUE;
}

// Steps from the current position with an integer error term and leaves out the end pixel, so
// joined segments do not paint it twice. From (0,0) to (3,1) it paints (0,0), (1,0) and (2,1). The
// position moves to the end point even when the pen draws nothing.
BOOL LineTo(HDC hdc, int x, int y)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p)
        return FALSE;
    Pen* pPen = FromHandleAs<Pen>(p->hPen, OBJ_PEN);
    int x0 = p->ptCurrent.x, y0 = p->ptCurrent.y;
    p->ptCurrent = POINT{x, y};
    if (!pPen || pPen->nStyle == PS_NULL)
        return TRUE;
    std::uint32_t px = ToPixel(pPen->crColor);
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    for (int n = 0; x0 != x || y0 != y; ++n) {
        // A dotted pen paints every second step, and the count restarts with each call; other
        // styles reaching this loop are drawn solid.
        if (pPen->nStyle != PS_DOT || (n & 1) == 0)
            PutPixel(*p, x0, y0, px);
        // Both tests use the error from before this step, so x and y can advance together, which
        // makes a diagonal move.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p)
        return CLR_INVALID;
    const GdiSurface& s = p->surface;
    int rx = x + s.nOriginX, ry = y + s.nOriginY;
    // PutPixel reports nothing back, so the clip test is made here to tell the caller that the
    // pixel was not set.
    if (!s.pBits || rx < s.nClipLeft || rx >= s.nClipRight || ry < s.nClipTop || ry >= s.nClipBottom)
        return CLR_INVALID;
    // Takes x and y without the origin; rx and ry serve only for the test above.
    PutPixel(*p, x, y, ToPixel(crColor));
    return crColor & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DeviceContext* p = FromHdc(hdc);
    if (!p)
        return CLR_INVALID;
    const GdiSurface& s = p->surface;
    int rx = x + s.nOriginX, ry = y + s.nOriginY;
    // A pixel outside the clip box gives CLR_INVALID rather than a colour.
    if (!s.pBits || rx < s.nClipLeft || rx >= s.nClipRight || ry < s.nClipTop || ry >= s.nClipBottom)
        return CLR_INVALID;
    return FromPixel(GdiSurfaceGet(s, x, y));
}

BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD nRop)
{
    DeviceContext* pDest = FromHdc(hdcDest);
    DeviceContext* pSrc = FromHdc(hdcSrc);
    // SRCCOPY is the only supported operation and negative sizes are refused, so no mirroring is
    // done. A zero width or height succeeds and copies nothing.
    if (!pDest || !pSrc || nRop != SRCCOPY || cx < 0 || cy < 0)
        return FALSE;
    // Through a copy, so overlapping blocks of one surface come out right.
    std::vector<std::uint32_t> block(static_cast<size_t>(cx) * cy);
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            block[static_cast<size_t>(j) * cx + i] = GdiSurfaceGet(pSrc->surface, x1 + i, y1 + j);
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            PutPixel(*pDest, x + i, y + j, block[static_cast<size_t>(j) * cx + i]);
    return TRUE;
}

}  // namespace platform
