// Fonts and text output, drawn with FreeType. "MS Sans Serif", "MS Shell Dlg", "System" and an
// empty name map to the metric-compatible bitmap face ms_sans_serif.ttf (its strike nearest the
// cell, bold by overstriking); "Tahoma", "MS Shell Dlg 2", "Microsoft Sans Serif" and "Segoe UI"
// to tahoma.ttf / tahomabd.ttf; both looked for in /usr/share/wine/fonts and
// /usr/local/share/wine/fonts. Every other name, and these when those files are absent, maps to
// DejaVu Sans (Bold from a weight of 600) in /usr/share/fonts/truetype/dejavu,
// /usr/share/fonts/dejavu, /usr/local/share/fonts/truetype/dejavu or /usr/local/share/fonts.
// Without any of them CreateFont answers null and the text functions fail. Metrics come from the
// face in use (its Windows ascent and descent). Characters the face lacks are drawn from DejaVu
// Sans, then from the fonts fontconfig sorts for "sans-serif" (emoji from a colour face first);
// each line is ordered by the bidi algorithm (left-to-right paragraphs) and shaped with HarfBuzz,
// and measuring lays text out exactly as drawing does. Text is 8-bit in the system code page
// (CodePage.h), drawn antialiased with the DC's text colour, colour glyphs in their own colours.
#pragma once

#include "WinGdi.h"
#include "GdiApi.h"

namespace platform {

// The font file a face and weight map to; empty when not installed.
TASKCONV_SYSTEM_API const char* FindFontFile(const char* szFaceName, int nWeight);

// lfHeight < 0: character height in pixels (8 points at 96 dpi is -11); > 0: cell height; 0: -11.
TASKCONV_SYSTEM_API HFONT CreateFontA(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                                      DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet,
                                      DWORD nOutPrecision, DWORD nClipPrecision, DWORD nQuality,
                                      DWORD nPitchAndFamily, const char* szFaceName);
TASKCONV_SYSTEM_API HFONT CreateFontIndirectA(const LOGFONTA* pLogFont);

// The reference point is the top-left corner of the text cell; an opaque background mode fills the
// cell with the background colour first.
TASKCONV_SYSTEM_API BOOL TextOutA(HDC hdc, int x, int y, const char* szText, int nCount);
// Width of the text and the font's height (tmHeight).
TASKCONV_SYSTEM_API BOOL GetTextExtentPoint32A(HDC hdc, const char* szText, int nCount, SIZE* pSize);
TASKCONV_SYSTEM_API BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* pMetrics);
// DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM (vertical placement with DT_SINGLELINE),
// DT_SINGLELINE, DT_WORDBREAK, DT_NOCLIP, DT_CALCRECT (sets right and bottom, draws nothing),
// DT_NOPREFIX and DT_HIDEPREFIX. Without DT_NOPREFIX "&x" draws x underlined and "&&" draws one
// '&'. nCount -1 means zero-terminated. Returns the height of the text, 0 on failure.
TASKCONV_SYSTEM_API int DrawTextA(HDC hdc, const char* szText, int nCount, RECT* pRect, UINT nFormat);

inline HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                        DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision,
                        DWORD nClipPrecision, DWORD nQuality, DWORD nPitchAndFamily, const char* szFaceName)
{
    return CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, bStrikeOut,
                       nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, szFaceName);
}
inline HFONT CreateFontIndirect(const LOGFONTA* pLogFont) { return CreateFontIndirectA(pLogFont); }
inline BOOL TextOut(HDC hdc, int x, int y, const char* szText, int nCount)
{
    return TextOutA(hdc, x, y, szText, nCount);
}
inline BOOL GetTextExtentPoint32(HDC hdc, const char* szText, int nCount, SIZE* pSize)
{
    return GetTextExtentPoint32A(hdc, szText, nCount, pSize);
}
inline BOOL GetTextMetrics(HDC hdc, TEXTMETRICA* pMetrics) { return GetTextMetricsA(hdc, pMetrics); }
inline int DrawText(HDC hdc, const char* szText, int nCount, RECT* pRect, UINT nFormat)
{
    return DrawTextA(hdc, szText, nCount, pRect, nFormat);
}

// The dialog base units of the font selected into the DC, as the dialog manager computes them for
// a template's font: cx = (width of "A".."Z" "a".."z" / 26 + 1) / 2, cy = tmHeight. FALSE when the
// DC has no usable font.
TASKCONV_SYSTEM_API BOOL GetFontDialogBaseUnits(HDC hdc, SIZE* pBaseUnits);
// The same for the stock dialog font, packed as the platform does: low word cx, high word cy.
TASKCONV_SYSTEM_API LONG GetDialogBaseUnits();
// Dialog units to pixels with the given base units: x * baseX / 4, y * baseY / 8, rounded.
TASKCONV_SYSTEM_API BOOL MapDialogRect(RECT* pRect, int nBaseX, int nBaseY);

}  // namespace platform
