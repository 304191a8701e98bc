// The pixel surface at the start of every device context. An HDC points at a GdiSurface, so a
// separately built drawing library (the visual-styles stand-in) can paint on the host's raster
// without sharing its code: it checks the magic and version, then writes pixels inside the clip
// rectangle. Both sides include only this header; nothing else of a DC is shared.
#pragma once

#include <stdint.h>

#define GDI_SURFACE_MAGIC 0x53494447u  // "GDIS"
#define GDI_SURFACE_VERSION 1u

struct GdiSurface {
    uint32_t nMagic;    // GDI_SURFACE_MAGIC
    uint32_t nVersion;  // GDI_SURFACE_VERSION
    // Top-left pixel of the raster; pixels are 0x00RRGGBB (blue in the low byte), rows top-down.
    // Null when the DC has nothing to draw on (a desktop DC, a memory DC without a bitmap).
    uint32_t* pBits;
    int32_t nWidth;  // raster size in pixels
    int32_t nHeight;
    int32_t nStride;  // pixels from one row to the next
    // Where the DC's logical point (0, 0) lies in the raster (a window's client area inside a
    // bigger frame raster).
    int32_t nOriginX;
    int32_t nOriginY;
    // Pixels outside this raster rectangle (left/top inclusive, right/bottom exclusive) are never
    // written; always inside the raster.
    int32_t nClipLeft;
    int32_t nClipTop;
    int32_t nClipRight;
    int32_t nClipBottom;
};

#ifdef __cplusplus
// The surface an HDC points at, or null when the handle is not one of ours.
template <class HandleT>
inline GdiSurface* GdiSurfaceFromHandle(HandleT hdc)
{
    auto* pSurface = reinterpret_cast<GdiSurface*>(hdc);
    if (!pSurface || pSurface->nMagic != GDI_SURFACE_MAGIC || pSurface->nVersion != GDI_SURFACE_VERSION)
        return nullptr;
    return pSurface;
}

// Writes one pixel at logical (x, y) when it falls inside the clip rectangle.
inline void GdiSurfacePut(GdiSurface& s, int x, int y, uint32_t nPixel)
{
    x += s.nOriginX;
    y += s.nOriginY;
    if (s.pBits && x >= s.nClipLeft && x < s.nClipRight && y >= s.nClipTop && y < s.nClipBottom)
        s.pBits[static_cast<intptr_t>(y) * s.nStride + x] = nPixel;
}

// The pixel at logical (x, y), or 0 outside the raster.
inline uint32_t GdiSurfaceGet(const GdiSurface& s, int x, int y)
{
    x += s.nOriginX;
    y += s.nOriginY;
    if (!s.pBits || x < 0 || y < 0 || x >= s.nWidth || y >= s.nHeight)
        return 0;
    return s.pBits[static_cast<intptr_t>(y) * s.nStride + x];
}
#endif
