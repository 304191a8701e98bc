#include "RasterTestSupport.h"

#include "GdiDevice.h"
#include "GdiText.h"
#include "PngWriter.h"
#include "TestPaths.h"

#include <fontconfig/fontconfig.h>
#include <png.h>

#include <cstdlib>
#include <cstring>

namespace rastertest {

CRaster::CRaster(int nWidth, int nHeight, COLORREF crFill) : m_nWidth(nWidth), m_nHeight(nHeight)
{
    HDC hScreen = platform::GetDC(nullptr);
    m_hdc = platform::CreateCompatibleDC(hScreen);
    m_hBitmap = platform::CreateCompatibleBitmap(hScreen, nWidth, nHeight);
    platform::ReleaseDC(nullptr, hScreen);
    m_hOld = platform::SelectObject(m_hdc, m_hBitmap);
    HBRUSH hBrush = platform::CreateSolidBrush(crFill);
    RECT rc{0, 0, nWidth, nHeight};
    platform::FillRect(m_hdc, &rc, hBrush);
    platform::DeleteObject(hBrush);
}

CRaster::~CRaster()
{
    platform::SelectObject(m_hdc, m_hOld);
    platform::DeleteObject(m_hBitmap);
    platform::DeleteDC(m_hdc);
}

const std::uint32_t* CRaster::Bits() const
{
    BITMAP bm{};
    platform::GetObject(m_hBitmap, sizeof bm, &bm);
    return static_cast<const std::uint32_t*>(bm.bmBits);
}

COLORREF CRaster::At(int x, int y) const { return platform::GetPixel(m_hdc, x, y); }

int CRaster::Count(COLORREF cr, RECT rc) const
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            n += At(x, y) == cr;
    return n;
}

bool ReadPng(const std::filesystem::path& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> vecPixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, vecPixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.nWidth = static_cast<int>(image.width);
    picture.nHeight = static_cast<int>(image.height);
    for (std::uint32_t& px : vecPixels)
        px &= 0x00FFFFFFu;  // BGRA bytes on a little-endian machine read as 0xAARRGGBB
    picture.vecPixels = std::move(vecPixels);
    return true;
}

bool HaveFont() { return *platform::FindFontFile("MS Sans Serif", FW_NORMAL) != '\0'; }

bool HaveDialogFace()
{
    return std::filesystem::path(platform::FindFontFile("MS Sans Serif", FW_NORMAL)).filename() ==
           "ms_sans_serif.ttf";
}

bool InstalledFontHas(char32_t ch, bool bColour)
{
    if (!FcInit())
        return false;
    FcCharSet* pChars = FcCharSetCreate();
    FcCharSetAddChar(pChars, ch);
    FcPattern* pPattern = FcPatternCreate();
    FcPatternAddCharSet(pPattern, FC_CHARSET, pChars);
    if (bColour)
        FcPatternAddBool(pPattern, FC_COLOR, FcTrue);
    FcObjectSet* pObjects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* pSet = FcFontList(nullptr, pPattern, pObjects);
    bool bFound = pSet && pSet->nfont > 0;
    if (pSet)
        FcFontSetDestroy(pSet);
    FcObjectSetDestroy(pObjects);
    FcPatternDestroy(pPattern);
    FcCharSetDestroy(pChars);
    FcFini();  // fontconfig's tables released, as the drawing does once it has its list
    return bFound;
}

std::string CompareWithGolden(const CRaster& raster, const std::string& sName, int nTolerance)
{
    std::filesystem::path golden = testpaths::DataDir() / "raster" / (sName + ".png");
    if (const char* sz = std::getenv("TASKCONV_UPDATE_GOLDEN"); sz && std::strcmp(sz, "1") == 0) {
        WritePngFile(golden.string(), raster.Bits(), raster.Width(), raster.Height(), raster.Width());
        return {};
    }
    Picture picture;
    if (!ReadPng(golden, picture))
        return "golden picture " + golden.filename().string() +
               " missing or unreadable (TASKCONV_UPDATE_GOLDEN=1 writes it)";
    if (picture.nWidth != raster.Width() || picture.nHeight != raster.Height())
        return "size differs from " + golden.filename().string();
    const std::uint32_t* pBits = raster.Bits();
    int nDiffering = 0;
    std::string sFirst;
    for (int y = 0; y < raster.Height(); ++y) {
        for (int x = 0; x < raster.Width(); ++x) {
            std::uint32_t a = pBits[static_cast<size_t>(y) * raster.Width() + x];
            std::uint32_t b = picture.vecPixels[static_cast<size_t>(y) * raster.Width() + x];
            for (int shift = 0; shift < 24; shift += 8) {
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
                    nTolerance) {
                    if (nDiffering++ == 0)
                        sFirst = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    break;
                }
            }
        }
    }
    return nDiffering
               ? std::to_string(nDiffering) + " pixels differ from " + golden.filename().string() + ", " + sFirst
               : std::string();
}

}  // namespace rastertest
