/*
 * Opens a visual-styles theme for a window, draws and measures its parts, and renders part states
 * into an image list. The library handle is shared by the whole module, while each object holds
 * its own theme handle. Open must succeed before anything can be drawn or measured; the static
 * queries need only a loaded library. A missing library or function shows up as FALSE, 0 or a null
 * handle.
 */
#include "ThemeData.h"

#include <string>

#include "CodePage.h"
#include "DynamicLibrary.h"
#include "GdiDevice.h"

namespace {

// "Not tried yet" is distinct from null, which means tried and missing.
const HMODULE kNotTried = reinterpret_cast<HMODULE>(static_cast<std::intptr_t>(-1));
HMODULE g_hThemeLibrary = kNotTried;
const char* g_szLibraryName = nullptr;

// Counts the terminator, so at most 127 characters of a class name are used.
constexpr int kClassNameBuffer = 128;

// Overwrites the shared handle, so it is called only while no library is loaded. A failed load
// leaves null, which stops later constructors from trying again but not Open.
void LoadThemeLibrary()
{
    g_hThemeLibrary = platform::LoadLibraryA(g_szLibraryName ? g_szLibraryName : "UxTheme.dll");
}

// The function of that name in the loaded library, or null; never cached, as the library may
// not have it.
template <class Fn>
Fn Proc(const char* szName)
{
    // The "not tried" mark is not null, so it needs its own test or it would be passed on as a
    // module handle.
    if (!g_hThemeLibrary || g_hThemeLibrary == kNotTried)
        return nullptr;
    return reinterpret_cast<Fn>(platform::GetProcAddress(g_hThemeLibrary, szName));
}

}  // namespace

void ResetThemeLibraryForTesting() { g_hThemeLibrary = kNotTried; }
void SetThemeLibraryNameForTesting(const char* szName) { g_szLibraryName = szName; }
int GetThemeLibraryStateForTesting() { return g_hThemeLibrary == kNotTried ? -1 : g_hThemeLibrary ? 1 : 0; }

// The result of Open is dropped here; a caller learns from GetThemeHandle whether a theme was
// opened.
CThemeData::CThemeData(platform::CWnd* pWnd, const char* szClassList)
{
    if (g_hThemeLibrary == kNotTried)
        LoadThemeLibrary();
    if (pWnd && pWnd->GetSafeHwnd())
        Open(pWnd, szClassList);
}

CThemeData::~CThemeData() { Close(); }

BOOL CThemeData::Open(platform::CWnd* pWnd, const char* szClassList)
{
    if (!pWnd || !pWnd->GetSafeHwnd())
        return FALSE;
    // With the library loaded, an earlier theme may still be held and is closed before its handle
    // is overwritten. Without it no theme can have been opened, so only the load is due.
    if (g_hThemeLibrary && g_hThemeLibrary != kNotTried) {
        Close();
    } else {
        LoadThemeLibrary();
        if (!g_hThemeLibrary)
            return FALSE;
    }
    std::string sClassList = szClassList ? szClassList : "";
    if (sClassList.empty()) {
        sClassList = platform::GetClassName(pWnd->GetSafeHwnd());
        if (sClassList.size() > kClassNameBuffer - 1)
            sClassList.resize(kClassNameBuffer - 1);
    }
    std::u16string sWide = platform::AnsiToUtf16(sClassList);
    auto pfnOpen = Proc<PFNOPENTHEMEDATA>("OpenThemeData");
    m_hTheme = pfnOpen ? pfnOpen(pWnd->GetSafeHwnd(), sWide.c_str()) : nullptr;
    m_hWnd = pWnd->GetSafeHwnd();
    return m_hTheme != nullptr;
}

BOOL CThemeData::Close()
{
    if (m_hTheme) {
        auto pfnClose = Proc<PFNCLOSETHEMEDATA>("CloseThemeData");
        // The handle is forgotten only once the library reports success; otherwise it stays and
        // the result is FALSE.
        if (pfnClose && pfnClose(m_hTheme) >= 0)
            m_hTheme = nullptr;
    }
    return m_hTheme == nullptr;
}

BOOL CThemeData::IsThemeActive()
{
    auto pfn = Proc<PFNISTHEMEACTIVE>("IsThemeActive");
    return pfn ? pfn() : FALSE;
}

DWORD CThemeData::GetThemeAppProperties()
{
    auto pfn = Proc<PFNGETTHEMEAPPPROPERTIES>("GetThemeAppProperties");
    return pfn ? pfn() : 0;
}

BOOL CThemeData::AreControlsThemed() { return IsThemeActive() && (GetThemeAppProperties() & STAP_ALLOW_CONTROLS); }

BOOL CThemeData::DrawBackground(HDC hdc, int nPartId, int nStateId, const RECT& rect, const RECT* pClipRect)
{
    if (!m_hTheme)
        return FALSE;
    auto pfn = Proc<PFNDRAWTHEMEBACKGROUND>("DrawThemeBackground");
    // The theme functions return an HRESULT, in which negative values are failures.
    return pfn && pfn(m_hTheme, hdc, nPartId, nStateId, &rect, pClipRect) >= 0;
}

BOOL CThemeData::GetPartSize(int nPartId, int nStateId, SIZE& size, BOOL bMinimum)
{
    if (!m_hTheme)
        return FALSE;
    auto pfn = Proc<PFNGETTHEMEPARTSIZE>("GetThemePartSize");
    return pfn && pfn(m_hTheme, nullptr, nPartId, nStateId, nullptr, bMinimum ? TS_MIN : TS_TRUE, &size) >= 0;
}

BOOL CThemeData::CreateCheckImageList(platform::CImageList& imageList, int nPartId, const int* pStates, int nCount,
                                      COLORREF crMask)
{
    if (imageList.GetSafeHandle() || nCount <= 0 || !pStates)
        return FALSE;
    SIZE size{};
    // The size of state 1 stands for all states, so every image in the strip has the same width.
    if (!GetPartSize(nPartId, 1, size, FALSE) || size.cx <= 0 || size.cy <= 0)
        return FALSE;
    // The check box gets a pixel of air on each side.
    const int m = nPartId == BP_CHECKBOX ? 1 : 0;
    // A 13 by 13 check box gives cells of 15 by 15, so two states need a strip of 30 by 15. The
    // first box is drawn from x 1 to 14, the second from 16 to 29.
    const int w = size.cx + 2 * m, h = size.cy + 2 * m;

    HWND hDcWindow = m_hWnd ? m_hWnd : platform::GetDesktopWindow();
    HDC hdcWindow = platform::GetDC(hDcWindow);
    HDC hdcMem = hdcWindow ? platform::CreateCompatibleDC(hdcWindow) : nullptr;
    // Made compatible with the window's DC, because a new memory DC holds a monochrome bitmap and
    // would yield a strip without colour.
    HBITMAP hbmStrip = hdcMem ? platform::CreateCompatibleBitmap(hdcWindow, nCount * w, h) : nullptr;
    if (hdcMem && hbmStrip) {
        HGDIOBJ hOld = platform::SelectObject(hdcMem, hbmStrip);
        RECT rcAll{0, 0, nCount * w, h};
        HBRUSH hMask = platform::CreateSolidBrush(crMask);
        // Whatever the theme does not paint over keeps the mask colour and becomes transparent in
        // the list.
        platform::FillRect(hdcMem, &rcAll, hMask);
        platform::DeleteObject(hMask);
        RECT rc{m, m, m + size.cx, m + size.cy};
        for (int i = 0; i < nCount; ++i) {
            if (pStates[i] != -1)
                DrawBackground(hdcMem, nPartId, pStates[i], rc, nullptr);
            // Moves on for a skipped state too, so image i always belongs to pStates[i].
            rc.left += w;
            rc.right += w;
        }
        // The strip must be out of the DC before the image list reads it and before it is deleted.
        platform::SelectObject(hdcMem, hOld);
        // Add cuts the strip into images of width w and copies them, so the bitmap can be deleted
        // afterwards.
        if (imageList.Create(w, h, ILC_COLOR32 | ILC_MASK, 0, 1))
            imageList.Add(hbmStrip, crMask);
    }
    if (hbmStrip)
        platform::DeleteObject(hbmStrip);
    if (hdcMem)
        platform::DeleteDC(hdcMem);
    if (hdcWindow)
        platform::ReleaseDC(hDcWindow, hdcWindow);
    return imageList.GetSafeHandle() != nullptr;
}
