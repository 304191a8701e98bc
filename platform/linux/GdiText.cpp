#include "GdiText.h"

#include "CodePage.h"
#include "GdiDevice.h"
#include "GdiObjects.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform {
namespace gdi {

struct Glyph {
    int nLeft = 0;  // bitmap offset from the pen position
    int nTop = 0;   // bitmap rows above the baseline
    int nWidth = 0;
    int nRows = 0;
    bool bColour = false;
    std::vector<unsigned char> vecCoverage;  // nWidth x nRows, 0..255
    std::vector<std::uint32_t> vecColour;    // colour glyphs: 0xAARRGGBB, not premultiplied
};

// One font file at one pixel size, shared by every font object that uses it: its FreeType face,
// its HarfBuzz font and its rendered glyphs.
struct SizedFace {
    FT_Face face = nullptr;
    hb_font_t* pHbFont = nullptr;
    // Bitmap strikes drawn at another size (colour emoji): strike pixels to text pixels.
    double dScale = 1.0;
    bool bEmbolden = false;  // bold simulated by overstriking one pixel to the right
    bool bColour = false;
    std::unordered_map<unsigned, Glyph> mapGlyphs;

    const Glyph& GetGlyph(unsigned nIndex);
};

struct Font : GdiObject {
    Font() : GdiObject(OBJ_FONT) {}
    LOGFONTA lf{};
    TEXTMETRICA tm{};
    SizedFace* pFace = nullptr;  // the face named by lf (or the one standing in for it)
    int nEm = 0;                 // pixel size for the fallback faces
    bool bBold = false;
};

namespace {

// Text drawing keeps process-wide caches (faces, glyphs, fallbacks): one lock for all of it.
std::recursive_mutex& TextLock()
{
    static std::recursive_mutex m;
    return m;
}

FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

// Converts the slot's bitmap to 8-bit coverage or straight-alpha colour.
void TakeBitmap(FT_GlyphSlot slot, Glyph& g)
{
    const FT_Bitmap& bm = slot->bitmap;
    g.nLeft = slot->bitmap_left;
    g.nTop = slot->bitmap_top;
    g.nWidth = static_cast<int>(bm.width);
    g.nRows = static_cast<int>(bm.rows);
    size_t n = static_cast<size_t>(g.nWidth) * g.nRows;
    if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
        g.bColour = true;
        g.vecColour.resize(n);
        for (int r = 0; r < g.nRows; ++r)
            for (int c = 0; c < g.nWidth; ++c) {
                const unsigned char* p = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch + c * 4;
                unsigned a = p[3];
                auto un = [a](unsigned v) { return a ? std::min(255u, (v * 255 + a / 2) / a) : 0u; };
                g.vecColour[static_cast<size_t>(r) * g.nWidth + c] =
                    (a << 24) | (un(p[2]) << 16) | (un(p[1]) << 8) | un(p[0]);
            }
        return;
    }
    g.vecCoverage.resize(n);
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256) {
        for (int r = 0; r < g.nRows; ++r)
            std::memcpy(g.vecCoverage.data() + static_cast<size_t>(r) * g.nWidth,
                        bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch, g.nWidth);
        return;
    }
    // Monochrome strikes (the dialog face's) and other depths through FreeType's converter.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    if (FT_Bitmap_Convert(Library(), &bm, &converted, 1) == 0) {
        int nMax = bm.pixel_mode == FT_PIXEL_MODE_MONO ? 1 : std::max(1, static_cast<int>(converted.num_grays) - 1);
        for (int r = 0; r < g.nRows && r < static_cast<int>(converted.rows); ++r)
            for (int c = 0; c < g.nWidth && c < static_cast<int>(converted.width); ++c)
                g.vecCoverage[static_cast<size_t>(r) * g.nWidth + c] = static_cast<unsigned char>(std::min(
                    255, converted.buffer[static_cast<std::ptrdiff_t>(r) * converted.pitch + c] * 255 / nMax));
    }
    FT_Bitmap_Done(Library(), &converted);
}

// A colour strike's glyph scaled to the text size by averaging the source pixels under each target
// pixel (premultiplied, so transparent pixels add no colour).
void ScaleColour(Glyph& g, double dScale)
{
    if (g.nWidth == 0 || g.nRows == 0)
        return;
    int nW = std::max(1, static_cast<int>(std::lround(g.nWidth * dScale)));
    int nH = std::max(1, static_cast<int>(std::lround(g.nRows * dScale)));
    std::vector<std::uint32_t> out(static_cast<size_t>(nW) * nH);
    for (int ty = 0; ty < nH; ++ty) {
        int y0 = ty * g.nRows / nH, y1 = std::max(y0 + 1, (ty + 1) * g.nRows / nH);
        for (int tx = 0; tx < nW; ++tx) {
            int x0 = tx * g.nWidth / nW, x1 = std::max(x0 + 1, (tx + 1) * g.nWidth / nW);
            unsigned long long sa = 0, sr = 0, sg = 0, sb = 0, nCount = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    std::uint32_t px = g.vecColour[static_cast<size_t>(y) * g.nWidth + x];
                    unsigned a = px >> 24;
                    sa += a;
                    sr += ((px >> 16) & 0xFF) * a;
                    sg += ((px >> 8) & 0xFF) * a;
                    sb += (px & 0xFF) * a;
                    ++nCount;
                }
            std::uint32_t a = static_cast<std::uint32_t>(sa / nCount);
            auto ch = [&](unsigned long long v) { return sa ? static_cast<std::uint32_t>(v / sa) : 0u; };
            out[static_cast<size_t>(ty) * nW + tx] = (a << 24) | (ch(sr) << 16) | (ch(sg) << 8) | ch(sb);
        }
    }
    g.nLeft = static_cast<int>(std::lround(g.nLeft * dScale));
    g.nTop = static_cast<int>(std::lround(g.nTop * dScale));
    g.nWidth = nW;
    g.nRows = nH;
    g.vecColour = std::move(out);
}

}  // namespace

const Glyph& SizedFace::GetGlyph(unsigned nIndex)
{
    auto it = mapGlyphs.find(nIndex);
    if (it != mapGlyphs.end())
        return it->second;
    Glyph g;
    FT_Int32 nFlags = bColour ? FT_LOAD_COLOR : FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(face, nIndex, nFlags) == 0 && (face->glyph->format == FT_GLYPH_FORMAT_BITMAP ||
                                                     FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)) {
        TakeBitmap(face->glyph, g);
        if (g.bColour && dScale != 1.0)
            ScaleColour(g, dScale);
        if (bEmbolden && !g.bColour && g.nWidth > 0) {
            // Each column also inks the one to its right, as the platform emboldens a face
            // that has no bold of its own.
            int nW = g.nWidth + 1;
            std::vector<unsigned char> out(static_cast<size_t>(nW) * g.nRows);
            for (int r = 0; r < g.nRows; ++r)
                for (int c = 0; c < nW; ++c) {
                    unsigned char a = c < g.nWidth ? g.vecCoverage[static_cast<size_t>(r) * g.nWidth + c] : 0;
                    unsigned char b = c > 0 ? g.vecCoverage[static_cast<size_t>(r) * g.nWidth + c - 1] : 0;
                    out[static_cast<size_t>(r) * nW + c] = std::max(a, b);
                }
            g.nWidth = nW;
            g.vecCoverage = std::move(out);
        }
    }
    return mapGlyphs.emplace(nIndex, std::move(g)).first->second;
}

namespace {

// HarfBuzz takes the advances of bitmap-only faces from the strike's own glyphs (its linear
// metrics would not match the pixels drawn).
hb_position_t StrikeAdvance(hb_font_t*, void* pData, hb_codepoint_t nGlyph, void*)
{
    auto* p = static_cast<SizedFace*>(pData);
    if (FT_Load_Glyph(p->face, nGlyph, p->bColour ? FT_LOAD_COLOR : FT_LOAD_DEFAULT) != 0)
        return 0;
    return static_cast<hb_position_t>(p->face->glyph->advance.x);
}

hb_font_funcs_t* StrikeFuncs()
{
    static hb_font_funcs_t* pFuncs = [] {
        hb_font_funcs_t* f = hb_font_funcs_create();
        hb_font_funcs_set_glyph_h_advance_func(f, StrikeAdvance, nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return pFuncs;
}

struct FaceKey {
    std::string sFile;
    int nIndex;
    int nPixels;
    bool bEmbolden;
    bool operator<(const FaceKey& o) const
    {
        return std::tie(sFile, nIndex, nPixels, bEmbolden) < std::tie(o.sFile, o.nIndex, o.nPixels, o.bEmbolden);
    }
};

// The strike of a bitmap-only face nearest a cell of nCell pixels; -1 when none is within a
// quarter of it (the face is then not used at that size).
int NearestStrike(FT_Face face, int nCell)
{
    int nBest = -1, nBestDiff = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        int nDiff = std::abs(face->available_sizes[i].height - nCell);
        if (nBest < 0 || nDiff < nBestDiff) {
            nBest = i;
            nBestDiff = nDiff;
        }
    }
    return nBest >= 0 && nBestDiff * 4 <= nCell ? nBest : -1;
}

// The face of a file at nPixels: an em of that many pixels for outline faces; for bitmap-only
// faces the strike whose cell is nearest nPixels, or for colour ones (emoji) the largest strike
// scaled to an em of nPixels. Cached for the process; null when the file cannot serve it.
SizedFace* OpenFace(const std::string& sFile, int nIndex, int nPixels, bool bEmbolden)
{
    static auto* pCache = new std::map<FaceKey, std::unique_ptr<SizedFace>>;  // kept to the end
    FaceKey key{sFile, nIndex, nPixels, bEmbolden};
    auto it = pCache->find(key);
    if (it != pCache->end())
        return it->second.get();
    std::unique_ptr<SizedFace> p;
    FT_Face face = nullptr;
    if (Library() && FT_New_Face(Library(), sFile.c_str(), nIndex, &face) == 0) {
        p = std::make_unique<SizedFace>();
        p->face = face;
        p->bEmbolden = bEmbolden;
        p->bColour = FT_HAS_COLOR(face);
        bool bOk = false;
        if (FT_IS_SCALABLE(face)) {
            bOk = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(nPixels)) == 0;
            if (bOk) {
                p->pHbFont = hb_ft_font_create_referenced(face);
                hb_ft_font_set_load_flags(p->pHbFont, p->bColour ? FT_LOAD_COLOR : FT_LOAD_DEFAULT);
            }
        } else if (face->num_fixed_sizes > 0) {
            bool bScaleStrike = p->bColour;
            int nStrike = 0;
            if (bScaleStrike) {
                for (int i = 1; i < face->num_fixed_sizes; ++i)
                    if (face->available_sizes[i].y_ppem > face->available_sizes[nStrike].y_ppem)
                        nStrike = i;
            } else {
                nStrike = NearestStrike(face, nPixels);
            }
            bOk = nStrike >= 0 && FT_Select_Size(face, nStrike) == 0;
            if (bOk) {
                int nPpem = static_cast<int>((face->available_sizes[nStrike].y_ppem + 32) >> 6);
                if (bScaleStrike && nPpem > 0)
                    p->dScale = static_cast<double>(nPixels) / nPpem;
                hb_face_t* pHbFace = hb_ft_face_create_referenced(face);
                hb_font_t* pParent = hb_font_create(pHbFace);
                hb_face_destroy(pHbFace);
                int nScale = std::max(1, static_cast<int>((face->available_sizes[nStrike].x_ppem + 32) >> 6)) * 64;
                hb_font_set_scale(pParent, nScale, nScale);
                p->pHbFont = hb_font_create_sub_font(pParent);
                hb_font_destroy(pParent);
                hb_font_set_funcs(p->pHbFont, StrikeFuncs(), p.get(), nullptr);
            }
        }
        if (!bOk) {
            if (p->pHbFont)
                hb_font_destroy(p->pHbFont);
            FT_Done_Face(face);
            p.reset();
        }
    }
    return pCache->emplace(key, std::move(p)).first->second.get();
}

// The fonts that supply the characters a face lacks: DejaVu Sans first (Hebrew, Arabic, most
// symbols), then what fontconfig sorts for "sans-serif", each with the characters it covers, read
// once per process into a table of our own; each character's choice is remembered too.
struct Fallbacks {
    using Pages = std::unordered_map<char32_t, std::array<FcChar32, FC_CHARSET_MAP_SIZE>>;  // by ch >> 8
    struct File {
        std::string sPath;
        int nIndex = 0;
        bool bColour = false;
        bool bOwnMap = false;  // no table: ask the face itself
        Pages pages;
        bool Has(char32_t ch) const
        {
            auto it = pages.find(ch >> 8);
            return it != pages.end() && (it->second[(ch & 0xFF) >> 5] >> (ch & 31) & 1);
        }
    };
    std::vector<File> files;
    std::unordered_map<char32_t, int> mapChoice;
};

// Pictographs drawn as emoji by default (the symbols before U+1F000 are text unless U+FE0F asks).
bool IsEmoji(char32_t ch) { return ch >= 0x1F000 && ch <= 0x1FAFF; }

std::string DejaVuFile(bool bBold);

Fallbacks& FallbackFonts()
{
    static Fallbacks* p = [] {
        auto* f = new Fallbacks;  // kept to the end
        if (std::string s = DejaVuFile(false); !s.empty())
            f->files.push_back({s, 0, false, true, {}});
        // A configuration of our own, released with fontconfig's process-wide tables once the
        // list is read: nothing of fontconfig outlives the look-up.
        FcConfig* pConfig = FcInitLoadConfigAndFonts();
        FcPattern* pPattern = pConfig ? FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")) : nullptr;
        FcFontSet* pSet = nullptr;
        if (pPattern) {
            FcConfigSubstitute(pConfig, pPattern, FcMatchPattern);
            FcDefaultSubstitute(pPattern);
            FcResult result = FcResultNoMatch;
            pSet = FcFontSort(pConfig, pPattern, FcTrue, nullptr, &result);
            FcPatternDestroy(pPattern);
        }
        for (int i = 0; pSet && i < pSet->nfont; ++i) {
            FcChar8* szFile = nullptr;
            FcCharSet* pChars = nullptr;
            int nIndex = 0;
            FcBool bColour = FcFalse;
            FcPattern* pFont = pSet->fonts[i];
            if (FcPatternGetString(pFont, FC_FILE, 0, &szFile) != FcResultMatch ||
                FcPatternGetCharSet(pFont, FC_CHARSET, 0, &pChars) != FcResultMatch)
                continue;
            FcPatternGetInteger(pFont, FC_INDEX, 0, &nIndex);
            FcPatternGetBool(pFont, FC_COLOR, 0, &bColour);
            std::string sPath = reinterpret_cast<const char*>(szFile);
            if (!f->files.empty() && f->files.front().sPath == sPath)
                continue;
            Fallbacks::File file{sPath, nIndex, bColour == FcTrue, false, {}};
            FcChar32 map[FC_CHARSET_MAP_SIZE];
            FcChar32 next = 0;
            for (FcChar32 base = FcCharSetFirstPage(pChars, map, &next); base != FC_CHARSET_DONE;
                 base = FcCharSetNextPage(pChars, map, &next))
                std::copy(std::begin(map), std::end(map), file.pages[base >> 8].begin());
            f->files.push_back(std::move(file));
        }
        if (pSet)
            FcFontSetDestroy(pSet);
        if (pConfig)
            FcConfigDestroy(pConfig);
        FcFini();
        return f;
    }();
    return *p;
}

// The fallback file for a character, -1 when no installed font has it. Emoji prefer a colour face.
int FallbackFor(char32_t ch, bool bEmoji)
{
    Fallbacks& f = FallbackFonts();
    char32_t key = bEmoji ? ch | 0x80000000u : ch;
    auto it = f.mapChoice.find(key);
    if (it != f.mapChoice.end())
        return it->second;
    int nChoice = -1;
    for (int nPass = bEmoji ? 0 : 1; nPass < 2 && nChoice < 0; ++nPass)
        for (size_t i = 0; i < f.files.size() && nChoice < 0; ++i) {
            const Fallbacks::File& file = f.files[i];
            if (nPass == 0 && !file.bColour)
                continue;
            if (!file.bOwnMap && file.Has(ch))
                nChoice = static_cast<int>(i);
            else if (file.bOwnMap) {
                // DejaVu Sans, found without fontconfig: its own character map.
                if (SizedFace* pFace = OpenFace(file.sPath, file.nIndex, 11, false))
                    if (FT_Get_Char_Index(pFace->face, ch) != 0)
                        nChoice = static_cast<int>(i);
            }
        }
    f.mapChoice.emplace(key, nChoice);
    return nChoice;
}

SizedFace* FallbackFace(const Font& font, int nFile)
{
    const Fallbacks::File& file = FallbackFonts().files[static_cast<size_t>(nFile)];
    return OpenFace(file.sPath, file.nIndex, font.nEm, font.bBold && !file.bColour);
}

bool IsJoinerOrSelector(char32_t ch);

// The first fallback file that has a base character and all its marks; -1 when none has.
int FallbackForCluster(const Font& font, std::u32string_view cluster)
{
    const Fallbacks& f = FallbackFonts();
    for (size_t i = 0; i < f.files.size(); ++i) {
        const Fallbacks::File& file = f.files[i];
        SizedFace* pFace = file.bOwnMap ? FallbackFace(font, static_cast<int>(i)) : nullptr;
        if (file.bOwnMap && !pFace)
            continue;
        bool bAll = true;
        for (char32_t ch : cluster)
            if (!IsJoinerOrSelector(ch) && !(pFace ? FT_Get_Char_Index(pFace->face, ch) != 0 : file.Has(ch)))
                bAll = false;
        if (bAll && FallbackFace(font, static_cast<int>(i)))
            return static_cast<int>(i);
    }
    return -1;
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
    return p && p->pFace ? p : nullptr;
}

// Joiners, variation selectors, emoji modifiers and tags: the face of the character before them
// decides what they do.
bool IsJoinerOrSelector(char32_t ch)
{
    return ch == 0x200C || ch == 0x200D || (ch >= 0xFE00 && ch <= 0xFE0F) || (ch >= 0xE0100 && ch <= 0xE01EF) ||
           (ch >= 0x1F3FB && ch <= 0x1F3FF) || (ch >= 0xE0020 && ch <= 0xE007F);
}

// Characters that belong to the one before them (those above and combining marks): drawn from the
// same face, so the sequence is shaped as one.
bool Attaches(char32_t ch)
{
    if (IsJoinerOrSelector(ch))
        return true;
    hb_unicode_general_category_t cat = hb_unicode_general_category(hb_unicode_funcs_get_default(), ch);
    return cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

struct PlacedGlyph {
    SizedFace* pFace;
    unsigned nGlyph;
    int x;  // from the line's left edge
    int y;  // up from the baseline
    int nAdvance;
    size_t nCluster;  // the first character (index in the line) the glyph draws
};

struct LineLayout {
    std::vector<PlacedGlyph> glyphs;
    int nWidth = 0;
};

// One line laid out as it is drawn: each character's face chosen (the font's own, else a fallback),
// the line split into runs of one bidi level, face and script, each run shaped by HarfBuzz, and the
// runs put in visual order (the bidi algorithm's rule L2). Widths are whole pixels per glyph, as
// the platform's text functions measure. The paragraph direction is left to right.
LineLayout Layout(Font& font, std::u32string_view s)
{
    LineLayout out;
    const size_t n = s.size();
    if (n == 0)
        return out;

    hb_unicode_funcs_t* pUnicode = hb_unicode_funcs_get_default();
    std::vector<int> vecSlot(n);  // -1: the font's face; else a fallback file
    for (size_t i = 0; i < n; ++i) {
        char32_t ch = s[i];
        if (i > 0 && Attaches(ch)) {
            vecSlot[i] = vecSlot[i - 1];
            continue;
        }
        bool bEmoji = IsEmoji(ch) || (i + 1 < n && s[i + 1] == 0xFE0F);
        bool bOwn = ch < 0x20 || FT_Get_Char_Index(font.pFace->face, ch) != 0;
        if (bOwn && bEmoji && !FT_HAS_COLOR(font.pFace->face)) {
            int nColour = FallbackFor(ch, true);
            if (nColour >= 0 && FallbackFonts().files[static_cast<size_t>(nColour)].bColour)
                bOwn = false;
        }
        int nSlot = bOwn ? -1 : FallbackFor(ch, bEmoji);
        if (nSlot >= 0 && !FallbackFace(font, nSlot))
            nSlot = -1;
        vecSlot[i] = nSlot;  // -1 with no face for it: the font's missing-glyph box
        // Marks on this base: when the face lacks one (and it does not compose with the base into
        // a character the face has), the cluster is drawn from the first fallback with them all.
        size_t j = i + 1;
        while (j < n && Attaches(s[j]))
            ++j;
        if (j > i + 1 && ch >= 0x20 && !bEmoji) {
            FT_Face face = nSlot < 0 ? font.pFace->face : FallbackFace(font, nSlot)->face;
            bool bAll = true;
            for (size_t k = i + 1; k < j && bAll; ++k) {
                if (IsJoinerOrSelector(s[k]) || FT_Get_Char_Index(face, s[k]) != 0)
                    continue;
                hb_codepoint_t composed = 0;
                bAll = k == i + 1 && j == i + 2 && hb_unicode_compose(pUnicode, ch, s[k], &composed) &&
                       FT_Get_Char_Index(face, composed) != 0;
            }
            if (!bAll)
                if (int nCluster = FallbackForCluster(font, s.substr(i, j - i)); nCluster >= 0)
                    vecSlot[i] = nCluster;
        }
    }

    std::vector<FriBidiChar> vecChars(s.begin(), s.end());
    std::vector<FriBidiCharType> vecTypes(n);
    std::vector<FriBidiBracketType> vecBrackets(n);
    std::vector<FriBidiLevel> vecLevels(n, 0);
    fribidi_get_bidi_types(vecChars.data(), static_cast<FriBidiStrIndex>(n), vecTypes.data());
    fribidi_get_bracket_types(vecChars.data(), static_cast<FriBidiStrIndex>(n), vecTypes.data(), vecBrackets.data());
    FriBidiParType base = FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(vecTypes.data(), vecBrackets.data(), static_cast<FriBidiStrIndex>(n),
                                            &base, vecLevels.data()) == 0)
        std::fill(vecLevels.begin(), vecLevels.end(), 0);

    // Scripts: common and inherited characters take the script around them.
    std::vector<hb_script_t> vecScript(n);
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < n; ++i) {
        hb_script_t sc = hb_unicode_script(pUnicode, s[i]);
        if (sc == HB_SCRIPT_COMMON || sc == HB_SCRIPT_INHERITED || sc == HB_SCRIPT_UNKNOWN)
            sc = last;
        vecScript[i] = sc;
        if (sc != HB_SCRIPT_INVALID)
            last = sc;
    }
    for (size_t i = n; i-- > 0;) {
        if (vecScript[i] == HB_SCRIPT_INVALID)
            vecScript[i] = i + 1 < n ? vecScript[i + 1] : HB_SCRIPT_COMMON;
        if (vecScript[i] == HB_SCRIPT_INVALID)
            vecScript[i] = HB_SCRIPT_COMMON;
    }

    struct Run {
        size_t nStart, nLength;
        int nSlot;
        hb_script_t script;
        FriBidiLevel level;
        std::vector<PlacedGlyph> glyphs;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < n; ++i) {
        if (!runs.empty()) {
            Run& r = runs.back();
            if (r.nSlot == vecSlot[i] && r.level == vecLevels[i] && r.script == vecScript[i]) {
                ++r.nLength;
                continue;
            }
        }
        runs.push_back({i, 1, vecSlot[i], vecScript[i], vecLevels[i], {}});
    }

    hb_buffer_t* pBuffer = hb_buffer_create();
    for (Run& r : runs) {
        SizedFace* pFace = r.nSlot < 0 ? font.pFace : FallbackFace(font, r.nSlot);
        hb_buffer_clear_contents(pBuffer);
        hb_buffer_add_utf32(pBuffer, reinterpret_cast<const std::uint32_t*>(vecChars.data()), static_cast<int>(n),
                            static_cast<unsigned>(r.nStart), static_cast<int>(r.nLength));
        hb_buffer_set_direction(pBuffer, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(pBuffer, r.script);
        hb_buffer_set_language(pBuffer, hb_language_get_default());
        hb_shape(pFace->pHbFont, pBuffer, nullptr, 0);
        unsigned nGlyphs = 0;
        hb_glyph_info_t* pInfo = hb_buffer_get_glyph_infos(pBuffer, &nGlyphs);
        hb_glyph_position_t* pPos = hb_buffer_get_glyph_positions(pBuffer, &nGlyphs);
        auto px = [&](hb_position_t v) { return static_cast<int>(std::lround(v * pFace->dScale / 64.0)); };
        int x = 0;
        for (unsigned k = 0; k < nGlyphs; ++k) {
            int nAdvance = px(pPos[k].x_advance);
            if (pFace->bEmbolden && nAdvance > 0)
                ++nAdvance;
            r.glyphs.push_back({pFace, pInfo[k].codepoint, x + px(pPos[k].x_offset), px(pPos[k].y_offset),
                                nAdvance, pInfo[k].cluster});
            x += nAdvance;
        }
    }
    hb_buffer_destroy(pBuffer);

    // Rule L2: from the highest level down to the lowest odd one, reverse every sequence of runs
    // at that level or above.
    int nMax = 0, nMinOdd = 1000;
    for (const Run& r : runs) {
        nMax = std::max(nMax, static_cast<int>(r.level));
        if (r.level & 1)
            nMinOdd = std::min(nMinOdd, static_cast<int>(r.level));
    }
    for (int lvl = nMax; lvl >= nMinOdd && lvl > 0; --lvl)
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < lvl) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= lvl)
                ++j;
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                         runs.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }

    int nPen = 0;
    for (const Run& r : runs) {
        int nRunWidth = 0;
        for (const PlacedGlyph& g : r.glyphs) {
            PlacedGlyph placed = g;
            placed.x += nPen;
            out.glyphs.push_back(placed);
            nRunWidth += g.nAdvance;
        }
        nPen += nRunWidth;
    }
    out.nWidth = nPen;
    return out;
}

int TextWidth(Font& font, std::u32string_view s) { return Layout(font, s).nWidth; }

// Draws one line with its top-left at (x, y); vecUnderline marks the characters to underline.
void DrawLine(DeviceContext& dc, Font& font, int x, int y, std::u32string_view s,
              const std::vector<bool>& vecUnderline)
{
    std::uint32_t px = ToPixel(dc.crText);
    int nBaseline = y + font.tm.tmAscent;
    LineLayout layout = Layout(font, s);
    for (const PlacedGlyph& pg : layout.glyphs) {
        const Glyph& g = pg.pFace->GetGlyph(pg.nGlyph);
        int gx = x + pg.x + g.nLeft, gy = nBaseline - pg.y - g.nTop;
        for (int r = 0; r < g.nRows; ++r)
            for (int c = 0; c < g.nWidth; ++c) {
                size_t k = static_cast<size_t>(r) * g.nWidth + c;
                if (g.bColour)
                    BlendPixel(dc, gx + c, gy + r, g.vecColour[k] & 0xFFFFFF, g.vecColour[k] >> 24);
                else
                    BlendPixel(dc, gx + c, gy + r, px, g.vecCoverage[k]);
            }
        bool bMarked = pg.nCluster < vecUnderline.size() && vecUnderline[pg.nCluster];
        if ((font.lf.lfUnderline || bMarked) && pg.nAdvance > 0)
            FillPixels(dc, RECT{x + pg.x, nBaseline + 1, x + pg.x + pg.nAdvance, nBaseline + 2}, px);
    }
}

constexpr int kDefaultPixelHeight = 11;  // 8 points at 96 dpi

// The folders searched for the dialog faces and for DejaVu Sans.
const char* const kWineFontDirs[] = {"/usr/share/wine/fonts", "/usr/local/share/wine/fonts"};
const char* const kDejaVuDirs[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                                   "/usr/local/share/fonts/truetype/dejavu", "/usr/local/share/fonts"};

std::string FirstFile(const char* const* pDirs, size_t nDirs, const char* szName)
{
    std::error_code ec;
    for (size_t i = 0; i < nDirs; ++i) {
        std::filesystem::path p = std::filesystem::path(pDirs[i]) / szName;
        if (std::filesystem::is_regular_file(p, ec))
            return p.string();
    }
    return {};
}

std::string DejaVuFile(bool bBold)
{
    static const std::string sRegular = FirstFile(kDejaVuDirs, std::size(kDejaVuDirs), "DejaVuSans.ttf");
    static const std::string sBold = FirstFile(kDejaVuDirs, std::size(kDejaVuDirs), "DejaVuSans-Bold.ttf");
    return bBold && !sBold.empty() ? sBold : sRegular;
}

enum class Family { Dialog, Tahoma, Other };

Family FamilyOf(const char* szFace)
{
    std::string s;
    for (const char* p = szFace ? szFace : ""; *p; ++p)
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (s.empty() || s == "ms sans serif" || s == "ms shell dlg" || s == "system" || s == "helv" || s == "ms dialog")
        return Family::Dialog;
    if (s == "ms shell dlg 2" || s == "tahoma" || s == "microsoft sans serif" || s == "segoe ui")
        return Family::Tahoma;
    return Family::Other;
}

struct FaceFile {
    std::string sPath;
    bool bEmbolden = false;
};

// The candidates for a face name and weight, best first; DejaVu Sans is always last.
std::vector<FaceFile> FaceFiles(const char* szFace, int nWeight)
{
    bool bBold = nWeight >= 600;
    std::vector<FaceFile> out;
    auto add = [&](const std::string& s, bool bEmbolden) {
        if (!s.empty())
            out.push_back({s, bEmbolden});
    };
    Family family = FamilyOf(szFace);
    if (family == Family::Dialog)
        add(FirstFile(kWineFontDirs, std::size(kWineFontDirs), "ms_sans_serif.ttf"), bBold);
    if (family != Family::Other) {
        std::string sBold = bBold ? FirstFile(kWineFontDirs, std::size(kWineFontDirs), "tahomabd.ttf") : "";
        if (!sBold.empty())
            add(sBold, false);
        else
            add(FirstFile(kWineFontDirs, std::size(kWineFontDirs), "tahoma.ttf"), bBold);
    }
    std::string sDejaVuBold = bBold ? DejaVuFile(true) : "";
    if (!sDejaVuBold.empty() && sDejaVuBold != DejaVuFile(false))
        add(sDejaVuBold, false);
    else
        add(DejaVuFile(false), bBold);
    return out;
}

LONG Scaled(long nUnits, int nPixels, int nUnitsPerEm)
{
    return nUnitsPerEm > 0 ? static_cast<LONG>(std::lround(static_cast<double>(nUnits) * nPixels / nUnitsPerEm)) : 0;
}

HGDIOBJ NewFont(const LOGFONTA& lf, bool bStock)
{
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (!Library())
        return nullptr;
    int nCharHeight = kDefaultPixelHeight;  // the em, when lfHeight gives it
    int nCell = 0;                          // the cell, when lfHeight gives that
    if (lf.lfHeight < 0)
        nCharHeight = std::min(1000, static_cast<int>(-static_cast<long long>(lf.lfHeight)));
    else if (lf.lfHeight > 0)
        nCell = std::min(1000, static_cast<int>(lf.lfHeight));

    SizedFace* pFace = nullptr;
    int nEm = nCharHeight;
    for (const FaceFile& f : FaceFiles(lf.lfFaceName, lf.lfWeight)) {
        FT_Face probe = nullptr;
        if (FT_New_Face(Library(), f.sPath.c_str(), 0, &probe) != 0)
            continue;
        bool bScalable = FT_IS_SCALABLE(probe);
        int nAscDesc = probe->ascender - probe->descender;
        int nUpem = probe->units_per_EM;
        FT_Done_Face(probe);
        if (bScalable) {
            // A cell height: the em that makes ascender + descender fill it.
            nEm = nCell > 0 && nAscDesc > 0
                      ? std::max(1, static_cast<int>(std::lround(static_cast<double>(nCell) * nUpem / nAscDesc)))
                      : nCharHeight;
            pFace = OpenFace(f.sPath, 0, nEm, f.bEmbolden);
        } else {
            // A bitmap face: the strike of the cell asked for, a character height taken as the
            // platform's bitmap faces have it (a cell of 13 for 11, of 16 for 13).
            int nWanted = nCell > 0 ? nCell : static_cast<int>(std::lround(nCharHeight * 1.2));
            pFace = OpenFace(f.sPath, 0, nWanted, f.bEmbolden);
            if (pFace)
                nEm = nCell > 0 ? std::max(1, static_cast<int>(std::lround(nCell / 1.2))) : nCharHeight;
        }
        if (pFace)
            break;
    }
    if (!pFace)
        return nullptr;

    auto* p = new Font;
    p->lf = lf;
    p->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    p->pFace = pFace;
    p->nEm = nEm;
    p->bBold = lf.lfWeight >= 600;
    FT_Face face = pFace->face;
    // Metrics as the platform gives them for a face: ascent and descent from the face's Windows
    // metrics (its OS/2 table), else its horizontal header.
    int nPixels = FT_IS_SCALABLE(face) ? nEm : static_cast<int>((face->size->metrics.y_ppem));
    auto* pOs2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    bool bWin = pOs2 && pOs2->version != 0xFFFF && pOs2->usWinAscent + pOs2->usWinDescent > 0;
    TEXTMETRICA& tm = p->tm;
    tm.tmAscent = Scaled(bWin ? pOs2->usWinAscent : face->ascender, nPixels, face->units_per_EM);
    tm.tmDescent = Scaled(bWin ? pOs2->usWinDescent : -face->descender, nPixels, face->units_per_EM);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - nEm);
    tm.tmExternalLeading = std::max<LONG>(0, Scaled(face->height, nPixels, face->units_per_EM) - tm.tmHeight);
    tm.tmMaxCharWidth = static_cast<LONG>((face->size->metrics.max_advance + 32) >> 6);
    tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    // The average width: the face's own figure for outline faces; the width of "x" for bitmap
    // faces, as the platform reports for them.
    std::u32string x = U"x";
    tm.tmAveCharWidth = FT_IS_SCALABLE(face) && pOs2 && pOs2->xAvgCharWidth > 0
                            ? Scaled(pOs2->xAvgCharWidth, nPixels, face->units_per_EM)
                            : TextWidth(*p, x);
    if (tm.tmMaxCharWidth <= 0)
        tm.tmMaxCharWidth = tm.tmAveCharWidth * 2;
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

const char* FindFontFile(const char* szFaceName, int nWeight)
{
    static thread_local std::string s;
    std::vector<FaceFile> files = FaceFiles(szFaceName, nWeight);
    s = files.empty() ? std::string() : files.front().sPath;
    return s.c_str();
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
    std::lock_guard<std::recursive_mutex> lock(TextLock());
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
    std::lock_guard<std::recursive_mutex> lock(TextLock());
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
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    DeviceContext* pDc = FromHdc(hdc);
    Font* pFont = pDc ? DcFont(*pDc) : nullptr;
    if (!pFont || !pMetrics)
        return FALSE;
    *pMetrics = pFont->tm;
    return TRUE;
}

int DrawTextA(HDC hdc, const char* szText, int nCount, RECT* pRect, UINT nFormat)
{
    std::lock_guard<std::recursive_mutex> lock(TextLock());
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
