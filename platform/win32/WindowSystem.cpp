// The window system of api/WindowSystem.h on the system's own: user32's windows, built-in
// controls, dialog manager and message box. The seams that only the Linux window system has (its
// rasters, its font-metrics provider) do nothing here: the system paints its windows itself.
#include "WindowSystem.h"

#include <cstring>
#include <string>
#include <vector>

#include "AsciiText.h"
#include "CodePage.h"
#include "Win32Ui.h"

namespace platform {

namespace {

// The module that holds an address: the plug-in whose data a template is.
HMODULE ModuleOf(const void* p)
{
    HMODULE hModule = nullptr;
    if (!::GetModuleHandleExA(win32::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  win32::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              p, &hModule))
        return nullptr;
    return hModule;
}

// A template record as the dialog manager reads it from memory: the dialog header, then each
// control aligned to 4 bytes, texts in UTF-16, the predefined classes by their ordinals.
class CTemplateWriter {
public:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d)
    {
        Word(static_cast<WORD>(d & 0xFFFF));
        Word(static_cast<WORD>(d >> 16));
    }
    void Text(const char* sz)
    {
        for (char16_t c : AnsiToUtf16(sz ? sz : ""))
            Word(static_cast<WORD>(c));
        Word(0);
    }
    void Class(const char* sz)
    {
        static const char* const kOrdinals[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
        for (int i = 0; i < 6; ++i)
            if (sz && EqualNoCaseAscii(sz, kOrdinals[i])) {
                Word(0xFFFF);
                Word(static_cast<WORD>(0x80 + i));
                return;
            }
        Text(sz);
    }
    void AlignDword()
    {
        if (m_words.size() % 2)
            Word(0);
    }
    const void* Data() const { return m_words.data(); }

private:
    std::vector<WORD> m_words;
};

void BuildTemplate(const DialogTemplate& t, CTemplateWriter& w)
{
    w.Dword(t.dwStyle);
    w.Dword(0);
    w.Word(static_cast<WORD>(t.nItems));
    w.Word(static_cast<WORD>(t.x));
    w.Word(static_cast<WORD>(t.y));
    w.Word(static_cast<WORD>(t.cx));
    w.Word(static_cast<WORD>(t.cy));
    w.Word(0);  // no menu
    w.Word(0);  // the dialog class
    w.Text(t.szCaption);
    if (t.dwStyle & DS_SETFONT) {
        w.Word(t.wPointSize);
        w.Text(t.szFontFace);
    }
    for (std::size_t i = 0; i < t.nItems; ++i) {
        const DialogItemTemplate& item = t.pItems[i];
        w.AlignDword();
        w.Dword(item.dwStyle);
        w.Dword(0);
        w.Word(static_cast<WORD>(item.x));
        w.Word(static_cast<WORD>(item.y));
        w.Word(static_cast<WORD>(item.cx));
        w.Word(static_cast<WORD>(item.cy));
        w.Word(static_cast<WORD>(item.nID));
        w.Class(item.szClass);
        w.Text(item.szText);
        w.Word(0);  // no creation data
    }
}

}  // namespace

HWND CreateWindowEx(DWORD dwExStyle, const char* szClassName, const char* szWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, int nID)
{
    return ::CreateWindowExA(dwExStyle, szClassName, szWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent,
                             reinterpret_cast<win32::HMENU>(static_cast<INT_PTR>(nID)), nullptr, nullptr);
}

BOOL DestroyWindow(HWND hWnd) { return ::DestroyWindow(hWnd); }
BOOL IsWindow(HWND hWnd) { return hWnd && ::IsWindow(hWnd); }

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return hWnd ? ::SendMessageA(hWnd, message, wParam, lParam) : 0;
}

LRESULT CallWindowProc(WNDPROC pfn, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcA(pfn, hWnd, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

LRESULT DefDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefDlgProcA(hDlg, message, wParam, lParam);
}

// On 32-bit Windows the pointer-sized window data is the 32-bit one.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex) { return ::GetWindowLongA(hWnd, nIndex); }
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR nValue)
{
    return ::SetWindowLongA(hWnd, nIndex, static_cast<LONG>(nValue));
}

HWND GetParent(HWND hWnd) { return ::GetParent(hWnd); }
HWND GetDlgItem(HWND hDlg, int nID) { return ::GetDlgItem(hDlg, nID); }
int GetDlgCtrlID(HWND hWnd) { return ::GetDlgCtrlID(hWnd); }

int GetChildCount(HWND hWnd)
{
    int n = 0;
    for (HWND h = hWnd ? ::GetWindow(hWnd, win32::GW_CHILD) : nullptr; h; h = ::GetWindow(h, win32::GW_HWNDNEXT))
        ++n;
    return n;
}

HWND GetChild(HWND hWnd, int nIndex)
{
    HWND h = hWnd ? ::GetWindow(hWnd, win32::GW_CHILD) : nullptr;
    for (; h && nIndex > 0; --nIndex)
        h = ::GetWindow(h, win32::GW_HWNDNEXT);
    return nIndex < 0 ? nullptr : h;
}

const char* GetClassName(HWND hWnd)
{
    // As the platform's callers read it: the text stays until the next call on this thread.
    thread_local char s_szName[128];
    s_szName[0] = 0;
    if (hWnd && ::GetClassNameA(hWnd, s_szName, sizeof s_szName) <= 0)
        s_szName[0] = 0;
    return s_szName;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) { return ::EnableWindow(hWnd, bEnable); }
BOOL IsWindowEnabled(HWND hWnd) { return ::IsWindowEnabled(hWnd); }
HWND SetFocus(HWND hWnd) { return ::SetFocus(hWnd); }
HWND GetFocus() { return ::GetFocus(); }

BOOL GetWindowRect(HWND hWnd, RECT* pRect)
{
    if (!pRect || !::GetWindowRect(hWnd, pRect))
        return FALSE;
    // Relative to the parent's client area, as api/ has it.
    if (HWND hParent = ::GetParent(hWnd))
        ::MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(pRect), 2);
    return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase) { return ::InvalidateRect(hWnd, pRect, bErase); }

BOOL MapDialogRect(HWND hDlg, RECT* pRect) { return ::MapDialogRect(hDlg, pRect); }

void SetDialogBaseUnitsProvider(DialogBaseUnitsProvider /*provider*/) {}

SIZE GetDialogBaseUnits(HWND hDlg)
{
    // The dialog manager's own units: 4 horizontal and 8 vertical dialog units are one base unit.
    RECT rc{0, 0, 4, 8};
    if (!hDlg || !::MapDialogRect(hDlg, &rc)) {
        LONG n = ::GetDialogBaseUnits();
        return SIZE{LOWORD(static_cast<DWORD>(n)), HIWORD(static_cast<DWORD>(n))};
    }
    return SIZE{rc.right, rc.bottom};
}

HFONT GetDialogFont(HWND hDlg) { return reinterpret_cast<HFONT>(::SendMessageA(hDlg, WM_GETFONT, 0, 0)); }

BOOL GetFontDescription(HFONT hFont, const char** pszFace, WORD* pwPointSize)
{
    thread_local LOGFONTA s_font;
    if (!hFont || ::GetObjectA(hFont, sizeof s_font, &s_font) != sizeof s_font)
        return FALSE;
    if (pszFace)
        *pszFace = s_font.lfFaceName;
    if (pwPointSize) {
        // Character height in pixels at 96 dots per inch, as points.
        LONG h = s_font.lfHeight < 0 ? -s_font.lfHeight : s_font.lfHeight;
        *pwPointSize = static_cast<WORD>((h * 72 + 48) / 96);
    }
    return TRUE;
}

int GetWindowFontHeight(HWND hWnd)
{
    HFONT hFont = reinterpret_cast<HFONT>(::SendMessageA(hWnd, WM_GETFONT, 0, 0));
    HDC hdc = ::GetDC(hWnd);
    if (!hdc)
        return 0;
    HGDIOBJ hOld = hFont ? ::SelectObject(hdc, hFont) : nullptr;
    win32::TextMetricA tm{};
    int nHeight = ::GetTextMetricsA(hdc, &tm) ? tm.tmHeight : 0;
    if (hOld)
        ::SelectObject(hdc, hOld);
    ::ReleaseDC(hWnd, hdc);
    return nHeight;
}

INT_PTR DialogBoxIndirectParam(HINSTANCE hInstance, const DialogTemplate* pTemplate, HWND hWndParent,
                               DLGPROC pfnDialogProc, LPARAM lParam)
{
    if (!pTemplate)
        return -1;
    // A template with a resource id runs from the compiled resource of the module that holds it.
    if (pTemplate->nResourceID) {
        HMODULE hModule = ModuleOf(pTemplate);
        win32::HRSRC hInfo =
            hModule
                ? ::FindResourceA(hModule,
                                  reinterpret_cast<const char*>(static_cast<std::uintptr_t>(pTemplate->nResourceID)),
                                  reinterpret_cast<const char*>(std::uintptr_t{5}))
                : nullptr;
        win32::HGLOBAL hData = hInfo ? ::LoadResource(hModule, hInfo) : nullptr;
        const void* pData = hData ? ::LockResource(hData) : nullptr;
        if (!pData)
            return -1;
        return ::DialogBoxIndirectParamA(hModule, pData, hWndParent, pfnDialogProc, lParam);
    }
    CTemplateWriter writer;
    BuildTemplate(*pTemplate, writer);
    return ::DialogBoxIndirectParamA(hInstance, writer.Data(), hWndParent, pfnDialogProc, lParam);
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) { return ::EndDialog(hDlg, nResult); }

const DialogTemplate* GetDialogTemplate(HWND /*hDlg*/) { return nullptr; }

// The system paints its own windows: there is no raster of ours to give.
BOOL PaintDialog(HWND /*hDlg*/) { return FALSE; }
BOOL GetDialogRaster(HWND /*hDlg*/, WindowSurface* /*pSurface*/) { return FALSE; }
BOOL GetDialogFrame(HWND /*hDlg*/, RECT* /*pCaption*/, RECT* /*pCloseBox*/, RECT* /*pClient*/) { return FALSE; }
void UseFontMetricsForDialogBaseUnits() {}

int MessageBox(HWND hWndOwner, const char* szText, const char* szCaption, UINT uType)
{
    // Captioned as the application when no caption is given: the program's file name.
    std::string sCaption;
    if (!szCaption) {
        char szPath[260] = {};
        ::GetModuleFileNameA(nullptr, szPath, sizeof szPath);
        sCaption = szPath;
        sCaption.erase(0, sCaption.find_last_of("\\/") + 1);
        if (auto nDot = sCaption.rfind('.'); nDot != std::string::npos)
            sCaption.erase(nDot);
        szCaption = sCaption.c_str();
    }
    return ::MessageBoxA(hWndOwner, szText, szCaption, uType | (hWndOwner ? 0 : win32::MB_TASKMODAL));
}

}  // namespace platform
