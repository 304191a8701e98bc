// The visual-styles interface as a caller binds it at run time: the theme handle, the parts,
// states, size kinds and application flags in use, and the types of the six functions that
// libuxtheme.so exports under their plain names ("IsThemeActive", "GetThemeAppProperties",
// "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "GetThemePartSize"). Callers look the
// functions up with platform::GetProcAddress on platform::LoadLibraryA("UxTheme.dll").
#pragma once

#include "WinTypes.h"

using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;

struct HTHEME__;
using HTHEME = HTHEME__*;

// Which size GetThemePartSize answers.
enum THEMESIZE {
    TS_MIN = 0,   // the smallest the part can be drawn
    TS_TRUE = 1,  // the size the style draws it at, unstretched
    TS_DRAW = 2,  // the size it takes when drawn into the given rectangle
};

// Parts and states of the "BUTTON" class.
#define BP_PUSHBUTTON 1
#define BP_RADIOBUTTON 2
#define BP_CHECKBOX 3
#define CBS_UNCHECKEDNORMAL 1
#define CBS_UNCHECKEDHOT 2
#define CBS_UNCHECKEDPRESSED 3
#define CBS_UNCHECKEDDISABLED 4
#define CBS_CHECKEDNORMAL 5
#define CBS_CHECKEDHOT 6
#define CBS_CHECKEDPRESSED 7
#define CBS_CHECKEDDISABLED 8
#define CBS_MIXEDNORMAL 9
#define CBS_MIXEDHOT 10
#define CBS_MIXEDPRESSED 11
#define CBS_MIXEDDISABLED 12

// Application property flags (GetThemeAppProperties).
#define STAP_ALLOW_NONCLIENT 1
#define STAP_ALLOW_CONTROLS 2
#define STAP_ALLOW_WEBCONTENT 4

// The exported functions' types (the system's calling convention).
using PFNISTHEMEACTIVE = BOOL(WINAPI*)();
using PFNGETTHEMEAPPPROPERTIES = DWORD(WINAPI*)();
using PFNOPENTHEMEDATA = HTHEME(WINAPI*)(HWND hWnd, LPCWSTR szClassList);
using PFNCLOSETHEMEDATA = HRESULT(WINAPI*)(HTHEME hTheme);
using PFNDRAWTHEMEBACKGROUND = HRESULT(WINAPI*)(HTHEME hTheme, HDC hdc, int nPartId, int nStateId,
                                                const RECT* pRect, const RECT* pClipRect);
using PFNGETTHEMEPARTSIZE = HRESULT(WINAPI*)(HTHEME hTheme, HDC hdc, int nPartId, int nStateId, const RECT* pRect,
                                             THEMESIZE eSize, SIZE* pSize);
