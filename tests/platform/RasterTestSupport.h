// Small rasters for pixel tests, PNG reading and golden-picture comparison.
#pragma once

#include "WinGdi.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rastertest {

// A memory DC with a w x h bitmap selected, optionally filled with one colour.
class CRaster {
public:
    CRaster(int nWidth, int nHeight, COLORREF crFill = RGB(255, 255, 255));
    ~CRaster();
    CRaster(const CRaster&) = delete;
    CRaster& operator=(const CRaster&) = delete;

    HDC Dc() const { return m_hdc; }
    HBITMAP Bitmap() const { return m_hBitmap; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const std::uint32_t* Bits() const;
    COLORREF At(int x, int y) const;
    // Pixels of colour cr inside the rectangle.
    int Count(COLORREF cr, RECT rc) const;
    int Count(COLORREF cr) const { return Count(cr, RECT{0, 0, m_nWidth, m_nHeight}); }

private:
    int m_nWidth;
    int m_nHeight;
    HDC m_hdc;
    HBITMAP m_hBitmap;
    HGDIOBJ m_hOld;
};

struct Picture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<std::uint32_t> vecPixels;  // 0x00RRGGBB
};

// Reads an 8-bit RGB or RGBA PNG; false when the file is missing or not a PNG.
bool ReadPng(const std::filesystem::path& path, Picture& picture);

// Whether a face for the dialog font is installed, DejaVu Sans at least (text tests skip without).
bool HaveFont();
// Whether the metric-compatible face of the dialog font is installed (fonts-wine), not only
// DejaVu Sans standing in.
bool HaveDialogFace();
// Whether an installed font (as fontconfig lists them) has the character; bColour: a colour face.
bool InstalledFontHas(char32_t ch, bool bColour = false);

// Compares the raster with tests/data/raster/NAME.png: same size, no channel off by more than
// nTolerance. With TASKCONV_UPDATE_GOLDEN=1 the golden file is rewritten instead. Returns an
// empty string when they match, else what differs.
std::string CompareWithGolden(const CRaster& raster, const std::string& sName, int nTolerance = 8);

}  // namespace rastertest
