#include "GdiText.h"

#include "CodePage.h"
#include "GdiDevice.h"
#include "GdiObjects.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
namespace gdi {

struct Glyph {
    int nAdvance = 0;
    int nLeft = 0;  // bitmap offset from the pen position
    int nTop = 0;   // bitmap rows above the baseline
    int nWidth = 0;
    int nRows = 0;
    std::vector<unsigned char> vecCoverage;
};

struct Font : GdiObject {
    Font() : GdiObject(OBJ_FONT) {}
    ~Font() override
    {
        if (face)
            FT_Done_Face(face);
    }
    LOGFONTA lf{};
    FT_Face face = nullptr;
    TEXTMETRICA tm{};
    std::unordered_map<char32_t, Glyph> mapGlyphs;

    const Glyph& GetGlyph(char32_t ch)
    {
        auto it = mapGlyphs.find(ch);
        if (it != mapGlyphs.end())
            return it->second;
        Glyph g;
        FT_UInt nIndex = FT_Get_Char_Index(face, ch);
        if (FT_Load_Glyph(face, nIndex, FT_LOAD_DEFAULT) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            FT_GlyphSlot slot = face->glyph;
            g.nAdvance = static_cast<int>((slot->advance.x + 32) >> 6);
            g.nLeft = slot->bitmap_left;
            g.nTop = slot->bitmap_top;
            g.nWidth = static_cast<int>(slot->bitmap.width);
            g.nRows = static_cast<int>(slot->bitmap.rows);
            g.vecCoverage.resize(static_cast<size_t>(g.nWidth) * g.nRows);
            for (int r = 0; r < g.nRows; ++r)
                std::memcpy(g.vecCoverage.data() + static_cast<size_t>(r) * g.nWidth,
                            slot->bitmap.buffer + static_cast<std::ptrdiff_t>(r) * slot->bitmap.pitch, g.nWidth);
        }
        return mapGlyphs.emplace(ch, std::move(g)).first->second;
    }
};

namespace {

FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || (n > 0 && i + n >= s.size())) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t ch = n == 0 ? c : c & (0x3F >> n);
        bool bOk = true;
        for (int k = 1; k <= n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) {
                bOk = false;
                break;
            }
            ch = (ch << 6) | (cc & 0x3F);
        }
        out += bOk ? ch : U'\uFFFD';
        i += bOk ? n + 1 : 1;
    }
    return out;
}

std::u32string ToCodePoints(const char* szText, int nCount)
{
    if (!szText)
        return {};
    std::string_view s =
        nCount < 0 ? std::string_view(szText) : std::string_view(szText, static_cast<size_t>(nCount));
    return DecodeUtf8(AnsiToUtf8(s));
}

Font* DcFont(DeviceContext& dc)
{
    Font* p = FromHandleAs<Font>(dc.hFont, OBJ_FONT);
    if (!p)
        p = FromHandleAs<Font>(StockFont(), OBJ_FONT);
    return p && p->face ? p : nullptr;
}

int TextWidth(Font& font, std::u32string_view s)
{
    int n = 0;
    for (char32_t ch : s)
        n += font.GetGlyph(ch).nAdvance;
    return n;
}

// Draws one line with its top-left at (x, y); vecUnderline marks the characters to underline.
void DrawLine(DeviceContext& dc, Font& font, int x, int y, std::u32string_view s,
              const std::vector<bool>& vecUnderline)
{
    std::uint32_t px = ToPixel(dc.crText);
    int nBaseline = y + font.tm.tmAscent;
    for (size_t i = 0; i < s.size(); ++i) {
        const Glyph& g = font.GetGlyph(s[i]);
        for (int r = 0; r < g.nRows; ++r)
            for (int c = 0; c < g.nWidth; ++c)
                BlendPixel(dc, x + g.nLeft + c, nBaseline - g.nTop + r, px,
                           g.vecCoverage[static_cast<size_t>(r) * g.nWidth + c]);
        if (font.lf.lfUnderline || (i < vecUnderline.size() && vecUnderline[i]))
            FillPixels(dc, RECT{x, nBaseline + 1, x + g.nAdvance, nBaseline + 2}, px);
        x += g.nAdvance;
    }
}

constexpr int kDefaultPixelHeight = 11;  // 8 points at 96 dpi

HGDIOBJ NewFont(const LOGFONTA& lf, bool bStock)
{
    const char* szFile = FindFontFile(lf.lfFaceName, lf.lfWeight);
    FT_Library lib = Library();
    if (!*szFile || !lib)
        return nullptr;
    auto* p = new Font;
    p->lf = lf;
    p->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    if (FT_New_Face(lib, szFile, 0, &p->face) != 0) {
        p->face = nullptr;
        delete p;
        return nullptr;
    }
    FT_Face face = p->face;
    int nEm = kDefaultPixelHeight;
    if (lf.lfHeight < 0)
        nEm = -lf.lfHeight;
    else if (lf.lfHeight > 0)  // a cell height: scale the em so ascender + descender fill it
        nEm = std::max(1, static_cast<int>(std::lround(static_cast<double>(lf.lfHeight) * face->units_per_EM /
                                                       (face->ascender - face->descender))));
    nEm = std::min(nEm, 1000);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(nEm)) != 0) {
        delete p;
        return nullptr;
    }
    const FT_Size_Metrics& m = face->size->metrics;
    TEXTMETRICA& tm = p->tm;
    tm.tmAscent = static_cast<LONG>((m.ascender + 63) >> 6);
    tm.tmDescent = static_cast<LONG>((-m.descender + 63) >> 6);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - nEm);
    tm.tmExternalLeading = std::max<LONG>(0, static_cast<LONG>((m.height + 32) >> 6) - tm.tmHeight);
    tm.tmMaxCharWidth = static_cast<LONG>((m.max_advance + 32) >> 6);
    tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    auto* pOs2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    tm.tmAveCharWidth =
        pOs2 && pOs2->xAvgCharWidth > 0
            ? static_cast<LONG>(std::lround(static_cast<double>(pOs2->xAvgCharWidth) * nEm / face->units_per_EM))
            : p->GetGlyph(U'x').nAdvance;
    p->bStock = bStock;
    return Register(p);
}

}  // namespace

HGDIOBJ StockFont()
{
    static HGDIOBJ h = [] {
        LOGFONTA lf{};
        lf.lfHeight = -kDefaultPixelHeight;
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        return NewFont(lf, true);
    }();
    return h;
}

int GetFontObject(HGDIOBJ hFont, int cbBuffer, void* pBuffer)
{
    Font* p = FromHandleAs<Font>(hFont, OBJ_FONT);
    if (!p)
        return 0;
    if (!pBuffer)
        return sizeof(LOGFONTA);
    if (cbBuffer < static_cast<int>(sizeof(LOGFONTA)))
        return 0;
    std::memcpy(pBuffer, &p->lf, sizeof(LOGFONTA));
    return sizeof(LOGFONTA);
}

}  // namespace gdi

using namespace gdi;

const char* FindFontFile(const char*, int nWeight)
{
    static const char* const kDirs[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                                        "/usr/local/share/fonts/truetype/dejavu", "/usr/local/share/fonts"};
    static std::string sRegular, sBold;
    static bool bSearched = false;
    if (!bSearched) {
        bSearched = true;
        std::error_code ec;
        for (const char* szDir : kDirs) {
            std::filesystem::path dir(szDir);
            if (sRegular.empty() && std::filesystem::is_regular_file(dir / "DejaVuSans.ttf", ec))
                sRegular = (dir / "DejaVuSans.ttf").string();
            if (sBold.empty() && std::filesystem::is_regular_file(dir / "DejaVuSans-Bold.ttf", ec))
                sBold = (dir / "DejaVuSans-Bold.ttf").string();
        }
    }
    if (nWeight >= 600 && !sBold.empty())
        return sBold.c_str();
    return sRegular.c_str();
}

HFONT CreateFontA(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, const char* szFaceName)
{
    LOGFONTA lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = static_cast<BYTE>(bItalic);
    lf.lfUnderline = static_cast<BYTE>(bUnderline);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut);
    lf.lfCharSet = static_cast<BYTE>(nCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(nOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(nClipPrecision);
    lf.lfQuality = static_cast<BYTE>(nQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(nPitchAndFamily);
    if (szFaceName)
        std::strncpy(lf.lfFaceName, szFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

HFONT CreateFontIndirectA(const LOGFONTA* pLogFont) { return pLogFont ? NewFont(*pLogFont, false) : nullptr; }

BOOL TextOutA(HDC hdc, int x, int y, const char* szText, int nCount)
{
    DeviceContext* pDc = FromHdc(hdc);
    Font* pFont = pDc ? DcFont(*pDc) : nullptr;
    if (!pFont || !szText || nCount < 0)
        return FALSE;
    std::u32string s = ToCodePoints(szText, nCount);
    if (pDc->nBkMode == OPAQUE)
        FillPixels(*pDc, RECT{x, y, x + TextWidth(*pFont, s), y + pFont->tm.tmHeight}, ToPixel(pDc->crBk));
    DrawLine(*pDc, *pFont, x, y, s, {});
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* szText, int nCount, SIZE* pSize)
{
    DeviceContext* pDc = FromHdc(hdc);
    Font* pFont = pDc ? DcFont(*pDc) : nullptr;
    if (!pFont || !pSize || nCount < 0 || (!szText && nCount > 0))
        return FALSE;
    pSize->cx = TextWidth(*pFont, ToCodePoints(szText, nCount));
    pSize->cy = pFont->tm.tmHeight;
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* pMetrics)
{
    DeviceContext* pDc = FromHdc(hdc);
    Font* pFont = pDc ? DcFont(*pDc) : nullptr;
    if (!pFont || !pMetrics)
        return FALSE;
    *pMetrics = pFont->tm;
    return TRUE;
}

int DrawTextA(HDC hdc, const char* szText, int nCount, RECT* pRect, UINT nFormat)
{
    DeviceContext* pDc = FromHdc(hdc);
    Font* pFont = pDc ? DcFont(*pDc) : nullptr;
    if (!pFont || !szText || !pRect)
        return 0;
    std::u32string sAll = ToCodePoints(szText, nCount);

    // Mnemonic prefixes: "&&" is one '&', "&x" underlines x.
    std::u32string sText;
    std::vector<bool> vecUnderline;
    for (size_t i = 0; i < sAll.size(); ++i) {
        bool bMark = false;
        if (!(nFormat & DT_NOPREFIX) && sAll[i] == U'&' && i + 1 < sAll.size()) {
            ++i;
            bMark = sAll[i] != U'&' && !(nFormat & DT_HIDEPREFIX);
        }
        sText += sAll[i];
        vecUnderline.push_back(bMark);
    }

    // Lines: one with DT_SINGLELINE, else split at line breaks and, with DT_WORDBREAK, wrapped at
    // spaces to the rectangle's width.
    struct Line {
        size_t nStart, nLength;
    };
    std::vector<Line> lines;
    int nMaxWidth = pRect->right - pRect->left;
    if (nFormat & DT_SINGLELINE) {
        lines.push_back({0, sText.size()});
    } else {
        size_t nStart = 0;
        for (size_t i = 0; i <= sText.size(); ++i) {
            if (i < sText.size() && sText[i] != U'\n')
                continue;
            size_t nEnd = i > nStart && sText[i - 1] == U'\r' ? i - 1 : i;
            size_t nLineStart = nStart;
            while (nFormat & DT_WORDBREAK) {
                size_t nBreak = std::u32string::npos;
                for (size_t k = nLineStart; k < nEnd; ++k)
                    if (sText[k] == U' ' &&
                        TextWidth(*pFont, std::u32string_view(sText).substr(nLineStart, k - nLineStart)) <= nMaxWidth)
                        nBreak = k;
                if (nBreak == std::u32string::npos ||
                    TextWidth(*pFont, std::u32string_view(sText).substr(nLineStart, nEnd - nLineStart)) <= nMaxWidth)
                    break;
                lines.push_back({nLineStart, nBreak - nLineStart});
                nLineStart = nBreak + 1;
            }
            lines.push_back({nLineStart, nEnd - nLineStart});
            nStart = i + 1;
        }
    }

    int nLineHeight = pFont->tm.tmHeight;
    int nHeight = nLineHeight * static_cast<int>(lines.size());
    if (nFormat & DT_CALCRECT) {
        int nWidth = 0;
        for (const Line& l : lines)
            nWidth = std::max(nWidth, TextWidth(*pFont, std::u32string_view(sText).substr(l.nStart, l.nLength)));
        pRect->right = pRect->left + nWidth;
        pRect->bottom = pRect->top + nHeight;
        return nHeight;
    }

    int y = pRect->top;
    if (nFormat & DT_SINGLELINE) {
        if (nFormat & DT_VCENTER)
            y = pRect->top + (pRect->bottom - pRect->top - nLineHeight) / 2;
        else if (nFormat & DT_BOTTOM)
            y = pRect->bottom - nLineHeight;
    }
    GdiSurface saved = pDc->surface;
    if (!(nFormat & DT_NOCLIP)) {
        GdiSurface& s = pDc->surface;
        s.nClipLeft = std::max(s.nClipLeft, pRect->left + s.nOriginX);
        s.nClipTop = std::max(s.nClipTop, pRect->top + s.nOriginY);
        s.nClipRight = std::max(s.nClipLeft, std::min(s.nClipRight, pRect->right + s.nOriginX));
        s.nClipBottom = std::max(s.nClipTop, std::min(s.nClipBottom, pRect->bottom + s.nOriginY));
    }
    for (const Line& l : lines) {
        std::u32string_view sLine = std::u32string_view(sText).substr(l.nStart, l.nLength);
        std::vector<bool> vecMarks(vecUnderline.begin() + static_cast<std::ptrdiff_t>(l.nStart),
                                   vecUnderline.begin() + static_cast<std::ptrdiff_t>(l.nStart + l.nLength));
        int nWidth = TextWidth(*pFont, sLine);
        int x = pRect->left;
        if (nFormat & DT_CENTER)
            x = pRect->left + (pRect->right - pRect->left - nWidth) / 2;
        else if (nFormat & DT_RIGHT)
            x = pRect->right - nWidth;
        if (pDc->nBkMode == OPAQUE)
            FillPixels(*pDc, RECT{x, y, x + nWidth, y + nLineHeight}, ToPixel(pDc->crBk));
        DrawLine(*pDc, *pFont, x, y, sLine, vecMarks);
        y += nLineHeight;
    }
    pDc->surface = saved;
    return nHeight;
}

BOOL GetFontDialogBaseUnits(HDC hdc, SIZE* pBaseUnits)
{
    SIZE size;
    TEXTMETRICA tm;
    if (!pBaseUnits ||
        !GetTextExtentPoint32A(hdc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size) ||
        !GetTextMetricsA(hdc, &tm))
        return FALSE;
    pBaseUnits->cx = (size.cx / 26 + 1) / 2;
    pBaseUnits->cy = tm.tmHeight;
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    HDC hdc = CreateCompatibleDC(nullptr);
    SIZE base{0, 0};
    if (hdc) {
        HGDIOBJ hOld = SelectObject(hdc, StockFont());
        GetFontDialogBaseUnits(hdc, &base);
        SelectObject(hdc, hOld);
        DeleteDC(hdc);
    }
    return static_cast<LONG>((static_cast<DWORD>(base.cy) << 16) | (static_cast<DWORD>(base.cx) & 0xFFFF));
}

BOOL MapDialogRect(RECT* pRect, int nBaseX, int nBaseY)
{
    if (!pRect)
        return FALSE;
    // Rounded to the nearest pixel, halves away from zero, as MulDiv does.
    auto mul = [](LONG v, int n, int d) {
        long long p = static_cast<long long>(v) * n;
        return static_cast<LONG>(p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d));
    };
    pRect->left = mul(pRect->left, nBaseX, 4);
    pRect->right = mul(pRect->right, nBaseX, 4);
    pRect->top = mul(pRect->top, nBaseY, 8);
    pRect->bottom = mul(pRect->bottom, nBaseY, 8);
    return TRUE;
}

}  // namespace platform
