// The user-interface, drawing, common-control and COM functions of the system that the Windows
// backends call, declared with the types of api/ (which the system lays out the same way). The
// system's own headers cannot share a translation unit with api/ headers, which define the same
// names with other types; so the backends that implement api/ declare here what they call.
#pragma once

#include "Dispatch.h"
#include "Guid.h"
#include "WinGdi.h"
#include "WinUser.h"
#include "WindowSystem.h"

// Imports the window, drawing, image-list and COM calls that the platform layer wraps, and
// describes COM objects as C++ classes whose virtual tables match the system's. The functions are
// global with C linkage, while wrappers in namespace platform often bear the same names; they
// therefore call these with a leading ::, as an unqualified name would find the wrapper itself.
// Handles, device contexts, strings and interface references obtained here have to be given back
// through the matching call. The macro has its own name, so this header does not depend on
// Win32Api.h.
#define TASKCONV_SYSIMPORT __declspec(dllimport)

namespace win32 {

using HMENU = void*;
using HRSRC = void*;
using HGLOBAL = void*;
using LCID = DWORD;

// The handle takes no reference: it must not be passed to FreeLibrary, and is good only while
// something else keeps the module loaded.
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
// Makes lpModuleName an address inside the module, not a name. ModuleOf in WindowSystem.cpp passes
// both flags, 0x4 | 0x2 = 0x6.
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
inline constexpr UINT GW_HWNDNEXT = 2;
// GW_CHILD gives the first child and GW_HWNDNEXT each following sibling until null, which is how
// GetChildCount and GetChild walk.
inline constexpr UINT GW_CHILD = 5;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;
// Context bits combine: 0x1 | 0x4 = 0x5 accepts a server in this process or in its own.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr UINT DFC_BUTTON = 4;
// Zero, so it adds no bit and cannot be tested with &. A checked flat box is 0x0400 | 0x4000 =
// 0x4400.
inline constexpr UINT DFCS_BUTTONCHECK = 0x0000;
inline constexpr UINT DFCS_INACTIVE = 0x0100;
inline constexpr UINT DFCS_CHECKED = 0x0400;
inline constexpr UINT DFCS_FLAT = 0x4000;
inline constexpr UINT ETO_OPAQUE = 0x2;
inline constexpr UINT ETO_CLIPPED = 0x4;
// The MessageBox wrapper adds this when there is no owner, so that the thread's top-level windows
// are still disabled while the box is up.
inline constexpr UINT MB_TASKMODAL = 0x2000;

// The full text metrics record (api/ declares the part that the dialog code reads).
struct TextMetricA {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth, tmMaxCharWidth,
        tmWeight, tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
    BYTE tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar, tmItalic, tmUnderlined, tmStruckOut,
        tmPitchAndFamily, tmCharSet;
};
// 11 LONGs are 44 bytes, 9 BYTEs make 53, and alignment rounds up to 56. GetTextMetricsA is told
// no size, so a shorter record would be written past its end.
static_assert(sizeof(TextMetricA) == 56);

// The COM interfaces as the system lays them out: a table of stdcall functions per interface,
// the three of IUnknown first. GCC and the system agree on this layout for classes with only
// pure virtual functions and single inheritance.
struct IComUnknown {
    // Declaration order is the table slot: these are 0, 1 and 2. A virtual destructor or a new
    // method here would shift the later slots and send calls to the wrong function. A pointer
    // returned in *ppv carries a reference that the caller must Release.
    virtual HRESULT WINAPI QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG WINAPI AddRef() = 0;
    virtual ULONG WINAPI Release() = 0;
};
// Adds slots 3 to 6 after the inherited three, so on 32-bit Windows Invoke lies at byte 6 * 4 = 24
// of the table.
struct IComDispatch : IComUnknown {
    virtual HRESULT WINAPI GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT WINAPI GetTypeInfo(UINT iTInfo, LCID lcid, void** ppTInfo) = 0;
    virtual HRESULT WINAPI GetIDsOfNames(REFIID riid, OLECHAR** rgszNames, UINT cNames, LCID lcid,
                                         DISPID* rgDispId) = 0;
    // Arguments in pDispParams are stored last first: for f(a, b), rgvarg[0] is b. The caller
    // clears the result variant and frees the strings of a filled EXCEPINFO.
    virtual HRESULT WINAPI Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                  VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
struct IComClassFactory : IComUnknown {
    // pUnkOuter is null unless the new object is to be aggregated.
    virtual HRESULT WINAPI CreateInstance(IComUnknown* pUnkOuter, REFIID riid, void** ppv) = 0;
    virtual HRESULT WINAPI LockServer(BOOL fLock) = 0;
};

// GetIDsOfNames and Invoke require this value for their reserved riid argument.
inline constexpr GUID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The record the system passes to a function that fills an EXCEPINFO later.
using PFNDEFERREDFILLIN = HRESULT(WINAPI*)(EXCEPINFO*);

}  // namespace win32

extern "C" {
// Modules and resources.
TASKCONV_SYSIMPORT BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, const void* lpModuleName, HMODULE* phModule);
// A null module means the running program. A path that does not fit is cut, and the result then
// equals nSize.
TASKCONV_SYSIMPORT DWORD WINAPI GetModuleFileNameA(HMODULE hModule, char* lpFilename, DWORD nSize);
// Name and type may be integer ids cast to pointers, as DialogBoxIndirectParam does with
// nResourceID.
TASKCONV_SYSIMPORT win32::HRSRC WINAPI FindResourceA(HMODULE hModule, const char* lpName, const char* lpType);
TASKCONV_SYSIMPORT win32::HGLOBAL WINAPI LoadResource(HMODULE hModule, win32::HRSRC hResInfo);
// The pointer leads into the loaded module, so it is not freed and must not outlive the module.
TASKCONV_SYSIMPORT void* WINAPI LockResource(win32::HGLOBAL hResData);

// Windows and dialogs.
TASKCONV_SYSIMPORT HWND WINAPI CreateWindowExA(DWORD dwExStyle, const char* lpClassName, const char* lpWindowName,
                                               DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                                               win32::HMENU hMenu, HINSTANCE hInstance, void* lpParam);
TASKCONV_SYSIMPORT BOOL WINAPI DestroyWindow(HWND hWnd);
TASKCONV_SYSIMPORT BOOL WINAPI IsWindow(HWND hWnd);
TASKCONV_SYSIMPORT LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A procedure read back from a window may be a special handle and not a code address, so it has to
// be called through this function.
TASKCONV_SYSIMPORT LRESULT WINAPI CallWindowProcA(platform::WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg,
                                                  WPARAM wParam, LPARAM lParam);
TASKCONV_SYSIMPORT LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
TASKCONV_SYSIMPORT LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
TASKCONV_SYSIMPORT LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
// Returns the previous value, so 0 is ambiguous; clear the last error beforehand to tell failure
// from an old value of 0.
TASKCONV_SYSIMPORT LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
TASKCONV_SYSIMPORT HWND WINAPI GetParent(HWND hWnd);
TASKCONV_SYSIMPORT HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
TASKCONV_SYSIMPORT HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
TASKCONV_SYSIMPORT int WINAPI GetDlgCtrlID(HWND hWnd);
TASKCONV_SYSIMPORT int WINAPI GetClassNameA(HWND hWnd, char* lpClassName, int nMaxCount);
// The result tells whether the window was disabled before, not whether the call succeeded.
TASKCONV_SYSIMPORT BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
TASKCONV_SYSIMPORT BOOL WINAPI IsWindowEnabled(HWND hWnd);
TASKCONV_SYSIMPORT HWND WINAPI SetFocus(HWND hWnd);
TASKCONV_SYSIMPORT HWND WINAPI GetFocus();
TASKCONV_SYSIMPORT HWND WINAPI GetActiveWindow();
TASKCONV_SYSIMPORT BOOL WINAPI GetWindowRect(HWND hWnd, RECT* lpRect);
// A RECT passes as two points. With the parent's client origin at screen (100, 50), a corner at
// (130, 90) becomes (30, 40).
TASKCONV_SYSIMPORT int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, POINT* lpPoints, UINT cPoints);
// Converts in place. GetDialogBaseUnits passes {0, 0, 4, 8}: with base units of 6 by 13 it gets 4
// * 6 / 4 = 6 and 8 * 13 / 8 = 13.
TASKCONV_SYSIMPORT BOOL WINAPI MapDialogRect(HWND hDlg, RECT* lpRect);
TASKCONV_SYSIMPORT BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
TASKCONV_SYSIMPORT LONG WINAPI GetDialogBaseUnits();
// Modal: returns the value given to EndDialog, or -1 if the dialog could not be created. A
// template in memory must be aligned to 4 bytes.
TASKCONV_SYSIMPORT INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, const void* hDialogTemplate,
                                                          HWND hWndParent, platform::DLGPROC lpDialogFunc,
                                                          LPARAM dwInitParam);
TASKCONV_SYSIMPORT BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
TASKCONV_SYSIMPORT int WINAPI MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType);

// Drawing (user32).
TASKCONV_SYSIMPORT HDC WINAPI GetDC(HWND hWnd);
// Pairs with GetDC; DeleteDC is for contexts made by CreateCompatibleDC.
TASKCONV_SYSIMPORT int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
TASKCONV_SYSIMPORT HWND WINAPI GetDesktopWindow();
TASKCONV_SYSIMPORT DWORD WINAPI GetSysColor(int nIndex);
TASKCONV_SYSIMPORT HBRUSH WINAPI GetSysColorBrush(int nIndex);
TASKCONV_SYSIMPORT int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
TASKCONV_SYSIMPORT int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
TASKCONV_SYSIMPORT BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);
TASKCONV_SYSIMPORT BOOL WINAPI DrawEdge(HDC hdc, RECT* qrc, UINT edge, UINT grfFlags);
TASKCONV_SYSIMPORT BOOL WINAPI DrawFrameControl(HDC hdc, RECT* lprc, UINT uType, UINT uState);
TASKCONV_SYSIMPORT int WINAPI DrawTextA(HDC hdc, const char* lpchText, int cchText, RECT* lprc, UINT format);

// Drawing (gdi32).
TASKCONV_SYSIMPORT HDC WINAPI CreateCompatibleDC(HDC hdc);
TASKCONV_SYSIMPORT BOOL WINAPI DeleteDC(HDC hdc);
// Pass a window's context: a fresh memory context holds a monochrome bitmap, so a bitmap
// compatible with it would be monochrome too.
TASKCONV_SYSIMPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
TASKCONV_SYSIMPORT HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                               const void* lpBits);
TASKCONV_SYSIMPORT int WINAPI GetObjectA(HGDIOBJ h, int c, void* pv);
TASKCONV_SYSIMPORT DWORD WINAPI GetObjectType(HGDIOBJ h);
// Returns the object it displaces. Select that back before releasing the context, as
// GetWindowFontHeight does, since DeleteObject fails on a pen, brush or font still selected.
TASKCONV_SYSIMPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
TASKCONV_SYSIMPORT HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
TASKCONV_SYSIMPORT BOOL WINAPI DeleteObject(HGDIOBJ ho);
TASKCONV_SYSIMPORT HGDIOBJ WINAPI GetStockObject(int i);
TASKCONV_SYSIMPORT HBRUSH WINAPI CreateSolidBrush(COLORREF color);
TASKCONV_SYSIMPORT HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
TASKCONV_SYSIMPORT COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
TASKCONV_SYSIMPORT COLORREF WINAPI GetBkColor(HDC hdc);
TASKCONV_SYSIMPORT COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
TASKCONV_SYSIMPORT COLORREF WINAPI GetTextColor(HDC hdc);
TASKCONV_SYSIMPORT int WINAPI SetBkMode(HDC hdc, int mode);
TASKCONV_SYSIMPORT int WINAPI GetBkMode(HDC hdc);
TASKCONV_SYSIMPORT BOOL WINAPI MoveToEx(HDC hdc, int x, int y, POINT* lppt);
// The end point is not drawn: from x = 0 to x = 5 the line covers 0 to 4.
TASKCONV_SYSIMPORT BOOL WINAPI LineTo(HDC hdc, int x, int y);
TASKCONV_SYSIMPORT COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
TASKCONV_SYSIMPORT COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
TASKCONV_SYSIMPORT BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// A negative height is the character height, a positive one the whole cell. At 96 dots per inch
// -16 is 12 points, which GetFontDescription finds as (16 * 72 + 48) / 96 = 12.
TASKCONV_SYSIMPORT HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                            int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                            DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                            DWORD iQuality, DWORD iPitchAndFamily, const char* pszFaceName);
TASKCONV_SYSIMPORT HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf);
TASKCONV_SYSIMPORT BOOL WINAPI TextOutA(HDC hdc, int x, int y, const char* lpString, int c);
TASKCONV_SYSIMPORT BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect,
                                           const char* lpString, UINT c, const int* lpDx);
TASKCONV_SYSIMPORT BOOL WINAPI GetTextExtentPoint32A(HDC hdc, const char* lpString, int c, SIZE* psizl);
TASKCONV_SYSIMPORT BOOL WINAPI GetTextMetricsA(HDC hdc, win32::TextMetricA* lptm);

// Image lists (comctl32).
TASKCONV_SYSIMPORT HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
TASKCONV_SYSIMPORT BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
TASKCONV_SYSIMPORT int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
TASKCONV_SYSIMPORT BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// Splits a wide bitmap by the list's image width: 64 pixels in a list of 16 add 4 images. Returns
// the first new index, or -1. The list copies the pixels, so the caller still deletes the bitmap.
TASKCONV_SYSIMPORT int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
TASKCONV_SYSIMPORT int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
TASKCONV_SYSIMPORT BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
TASKCONV_SYSIMPORT BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);

// COM and OLE Automation (ole32, oleaut32).
TASKCONV_SYSIMPORT HRESULT WINAPI CLSIDFromProgID(const OLECHAR* lpszProgID, GUID* lpclsid);
// The calling thread must have initialized COM. The class id is typed REFIID because both are
// references to a GUID.
TASKCONV_SYSIMPORT HRESULT WINAPI CoCreateInstance(REFIID rclsid, win32::IComUnknown* pUnkOuter,
                                                   DWORD dwClsContext, REFIID riid, void** ppv);
// The length is stored with the string, so embedded nulls survive, and only SysFreeString may free
// it.
TASKCONV_SYSIMPORT BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
TASKCONV_SYSIMPORT void WINAPI SysFreeString(BSTR bstrString);
TASKCONV_SYSIMPORT UINT WINAPI SysStringLen(BSTR pbstr);
// Returns 0 for a value outside the date range. The untyped pointer must lead to a 16-byte time
// record, which the wrapper in OleAuto.cpp asserts.
TASKCONV_SYSIMPORT int WINAPI VariantTimeToSystemTime(double vtime, void* lpSystemTime);
TASKCONV_SYSIMPORT int WINAPI SystemTimeToVariantTime(const void* lpSystemTime, double* pvtime);
}
