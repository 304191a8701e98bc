// Fonts and text of api/GdiText.h on the system's GDI: the system's own fonts, so no font file is
// looked for.
#include "GdiText.h"

#include "Win32Ui.h"

namespace platform {

// Passes font creation, text output and measuring to the system's GDI, and converts dialog units
// to pixels. GetFontDialogBaseUnits measures the font selected in a context, and its width and
// height can serve as the base values of MapDialogRect. FindFontFile reports no path, as fonts are
// chosen by face name through CreateFontA or CreateFontIndirectA.
const char* FindFontFile(const char* /*szFaceName*/, int /*nWeight*/) { return ""; }

HFONT CreateFontA(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, const char* szFaceName)
{
    return ::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, bStrikeOut,
                         nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, szFaceName);
}

HFONT CreateFontIndirectA(const LOGFONTA* pLogFont) { return ::CreateFontIndirectA(pLogFont); }

BOOL TextOutA(HDC hdc, int x, int y, const char* szText, int nCount)
{
    return ::TextOutA(hdc, x, y, szText, nCount);
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* szText, int nCount, SIZE* pSize)
{
    return ::GetTextExtentPoint32A(hdc, szText, nCount, pSize);
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* pMetrics)
{
    // The system fills a local structure first, so *pMetrics stays untouched on failure.
    win32::TextMetricA tm{};
    if (!pMetrics || !::GetTextMetricsA(hdc, &tm))
        return FALSE;
    *pMetrics = TEXTMETRICA{tm.tmHeight,          tm.tmAscent,       tm.tmDescent,      tm.tmInternalLeading,
                            tm.tmExternalLeading, tm.tmAveCharWidth, tm.tmMaxCharWidth, tm.tmWeight};
    return TRUE;
}

int DrawTextA(HDC hdc, const char* szText, int nCount, RECT* pRect, UINT nFormat)
{
    return ::DrawTextA(hdc, szText, nCount, pRect, nFormat);
}

// Measures the font currently selected in hdc, so select the dialog's font first.
BOOL GetFontDialogBaseUnits(HDC hdc, SIZE* pBaseUnits)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    win32::TextMetricA tm{};
    SIZE size{};
    if (!pBaseUnits || !::GetTextMetricsA(hdc, &tm) || !::GetTextExtentPoint32A(hdc, kAlphabet, 52, &size))
        return FALSE;
    // Average letter width, rounded: 52 letters 338 wide give 338 / 26 = 13 per pair, then (13 +
    // 1) / 2 = 7.
    pBaseUnits->cx = (size.cx / 26 + 1) / 2;
    pBaseUnits->cy = tm.tmHeight;
    return TRUE;
}

LONG GetDialogBaseUnits() { return ::GetDialogBaseUnits(); }

BOOL MapDialogRect(RECT* pRect, int nBaseX, int nBaseY)
{
    if (!pRect)
        return FALSE;
    // Four horizontal units make one base width. Adding 2 with the sign of v rounds halves away
    // from zero: with base 6, v = 1 gives 8 / 4 = 2 and v = -1 gives -2.
    auto mapX = [nBaseX](LONG v) { return static_cast<LONG>((v * nBaseX + (v >= 0 ? 2 : -2)) / 4); };
    // Eight vertical units make one base height: with base 13, v = 14 gives (182 + 4) / 8 = 23.
    auto mapY = [nBaseY](LONG v) { return static_cast<LONG>((v * nBaseY + (v >= 0 ? 4 : -4)) / 8); };
    *pRect = RECT{mapX(pRect->left), mapY(pRect->top), mapX(pRect->right), mapY(pRect->bottom)};
    return TRUE;
}

}  // namespace platform
