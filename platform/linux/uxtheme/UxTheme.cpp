// The visual-styles stand-in. Its one style draws the "BUTTON" class's check box as a 15x15 box
// with a rounded blue-grey frame, a light top-to-bottom gradient and a drawn check mark, so a
// picture shows at once whether the style or the classic 13x13 box is in use.
//
// Test switches, read at every call:
//   TASKCONV_UXTHEME_ACTIVE=0    IsThemeActive answers FALSE and OpenThemeData null.
//   TASKCONV_UXTHEME_APPPROPS=N  GetThemeAppProperties answers N (default 7: non-client areas,
//                                controls and web content allowed).
// (A function made missing is the loader's switch: TASKCONV_UXTHEME_HIDE, see DynamicLibrary.h.)
#include "UxTheme.h"

#include "AsciiText.h"
#include "GdiSurface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

namespace {

constexpr HRESULT kOk = 0;
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kInvalidHandle = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490u);  // no such part in the class

constexpr int kCheckSize = 15;
constexpr int kClassicCheckSize = 13;

enum class ThemeClass { Button };

struct Theme {
    ThemeClass eClass;
};

std::set<Theme*>& LiveThemes()
{
    static std::set<Theme*> set;
    return set;
}

Theme* FromHandle(HTHEME hTheme)
{
    auto* p = reinterpret_cast<Theme*>(hTheme);
    return p && LiveThemes().count(p) ? p : nullptr;
}

bool StylesActive()
{
    const char* sz = std::getenv("TASKCONV_UXTHEME_ACTIVE");
    return !(sz && std::strcmp(sz, "0") == 0);
}

// Whether a semicolon-separated class list names a class this style has.
bool HasButtonClass(LPCWSTR szClassList)
{
    if (!szClassList)
        return false;
    std::string sName;
    for (const WCHAR* p = szClassList;; ++p) {
        if (*p == u';' || *p == 0) {
            if (platform::EqualNoCaseAscii(sName, "BUTTON"))
                return true;
            sName.clear();
            if (*p == 0)
                return false;
        } else if (*p != u' ') {
            sName += *p < 0x80 ? static_cast<char>(*p) : '?';
        }
    }
}

uint32_t Pixel(int r, int g, int b)
{
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

uint32_t Mix(uint32_t a, uint32_t b, int nA256)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>((ca * nA256 + cb * (256 - nA256)) >> 8) << shift;
    }
    return out;
}

// Paints the box with its top-left at (x, y); states 1-4 unchecked, 5-8 checked, 9-12 mixed, the
// fourth of each group disabled.
void DrawCheckBox(GdiSurface& s, int x, int y, int nState)
{
    bool bDisabled = (nState - 1) % 4 == 3;
    bool bHot = (nState - 1) % 4 == 1 || (nState - 1) % 4 == 2;
    int nGroup = (nState - 1) / 4;  // 0 unchecked, 1 checked, 2 mixed
    const uint32_t crFrame = bDisabled ? Pixel(176, 182, 190) : bHot ? Pixel(60, 127, 177) : Pixel(86, 104, 128);
    const uint32_t crTop = bDisabled ? Pixel(236, 236, 236) : Pixel(214, 222, 232);
    const uint32_t crBottom = bDisabled ? Pixel(244, 244, 244) : Pixel(255, 255, 255);
    const uint32_t crMark = bDisabled ? Pixel(150, 150, 150) : Pixel(30, 64, 112);
    const int n = kCheckSize;

    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            bool bEdgeX = i == 0 || i == n - 1, bEdgeY = j == 0 || j == n - 1;
            if (bEdgeX && bEdgeY) {
                // Rounded corners: left as they are, as the transparent corners of a style's
                // bitmap are. A blend with what is there would turn a mask colour under the
                // box into a colour no mask takes out.
                continue;
            } else if (bEdgeX || bEdgeY) {
                GdiSurfacePut(s, x + i, y + j, crFrame);
            } else {
                GdiSurfacePut(s, x + i, y + j, Mix(crBottom, crTop, (j - 1) * 256 / (n - 3)));
            }
        }
    }
    if (nGroup == 1) {
        // A tick two pixels thick: down from (3, 7) to (6, 10), then up to (11, 5).
        auto dot = [&](int i, int j) {
            GdiSurfacePut(s, x + i, y + j, crMark);
            GdiSurfacePut(s, x + i, y + j + 1, crMark);
        };
        for (int k = 0; k <= 3; ++k)
            dot(3 + k, 6 + k);
        for (int k = 1; k <= 5; ++k)
            dot(6 + k, 9 - k);
    } else if (nGroup == 2) {
        for (int j = 4; j < n - 4; ++j)
            for (int i = 4; i < n - 4; ++i)
                GdiSurfacePut(s, x + i, y + j, crMark);
    }
}

}  // namespace

#define UXTHEME_EXPORT extern "C" __attribute__((visibility("default")))

UXTHEME_EXPORT BOOL IsThemeActive() { return StylesActive() ? TRUE : FALSE; }

UXTHEME_EXPORT DWORD GetThemeAppProperties()
{
    const char* sz = std::getenv("TASKCONV_UXTHEME_APPPROPS");
    if (!sz || !*sz)
        return STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT;
    return static_cast<DWORD>(std::strtoul(sz, nullptr, 0));
}

UXTHEME_EXPORT HTHEME OpenThemeData(HWND, LPCWSTR szClassList)
{
    if (!StylesActive() || !HasButtonClass(szClassList))
        return nullptr;
    auto* p = new Theme{ThemeClass::Button};
    LiveThemes().insert(p);
    return reinterpret_cast<HTHEME>(p);
}

UXTHEME_EXPORT HRESULT CloseThemeData(HTHEME hTheme)
{
    Theme* p = FromHandle(hTheme);
    if (!p)
        return kInvalidHandle;
    LiveThemes().erase(p);
    delete p;
    return kOk;
}

UXTHEME_EXPORT HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int nPartId, int nStateId, const RECT* pRect,
                                           const RECT* pClipRect)
{
    if (!FromHandle(hTheme))
        return kInvalidHandle;
    GdiSurface* pSurface = GdiSurfaceFromHandle(hdc);
    if (!pSurface || !pRect)
        return kInvalidArg;
    if (nPartId != BP_CHECKBOX)
        return kNotFound;
    if (nStateId < CBS_UNCHECKEDNORMAL || nStateId > CBS_MIXEDDISABLED)
        return kInvalidArg;
    // Drawing is limited to the clip rectangle by narrowing the surface's own clip for the call.
    GdiSurface s = *pSurface;
    if (pClipRect) {
        s.nClipLeft = std::max(s.nClipLeft, pClipRect->left + s.nOriginX);
        s.nClipTop = std::max(s.nClipTop, pClipRect->top + s.nOriginY);
        s.nClipRight = std::max(s.nClipLeft, std::min(s.nClipRight, pClipRect->right + s.nOriginX));
        s.nClipBottom = std::max(s.nClipTop, std::min(s.nClipBottom, pClipRect->bottom + s.nOriginY));
    }
    // The box keeps its true size, centred in a larger rectangle.
    int x = pRect->left + std::max(0, static_cast<int>(pRect->right - pRect->left) - kCheckSize) / 2;
    int y = pRect->top + std::max(0, static_cast<int>(pRect->bottom - pRect->top) - kCheckSize) / 2;
    DrawCheckBox(s, x, y, nStateId);
    return kOk;
}

UXTHEME_EXPORT HRESULT GetThemePartSize(HTHEME hTheme, HDC, int nPartId, int nStateId, const RECT*,
                                        THEMESIZE eSize, SIZE* pSize)
{
    if (!FromHandle(hTheme))
        return kInvalidHandle;
    if (!pSize || eSize < TS_MIN || eSize > TS_DRAW || nStateId < 0 || nStateId > CBS_MIXEDDISABLED)
        return kInvalidArg;
    if (nPartId != BP_CHECKBOX)
        return kNotFound;
    // The smallest size is the classic box's; the true size of the unchecked states is the drawn
    // box's, that of the others (and of state 0) a pixel larger, so that a caller's choice of size
    // kind and state shows in what it gets.
    int n = kCheckSize;
    if (eSize == TS_MIN)
        n = kClassicCheckSize;
    else if (nStateId < CBS_UNCHECKEDNORMAL || nStateId > CBS_UNCHECKEDDISABLED)
        n = kCheckSize + 1;
    *pSize = SIZE{n, n};
    return kOk;
}

// The definitions must keep the types callers cast the looked-up addresses to.
static_assert(std::is_same_v<decltype(&IsThemeActive), PFNISTHEMEACTIVE>);
static_assert(std::is_same_v<decltype(&GetThemeAppProperties), PFNGETTHEMEAPPPROPERTIES>);
static_assert(std::is_same_v<decltype(&OpenThemeData), PFNOPENTHEMEDATA>);
static_assert(std::is_same_v<decltype(&CloseThemeData), PFNCLOSETHEMEDATA>);
static_assert(std::is_same_v<decltype(&DrawThemeBackground), PFNDRAWTHEMEBACKGROUND>);
static_assert(std::is_same_v<decltype(&GetThemePartSize), PFNGETTHEMEPARTSIZE>);
