// Loading a library by its Windows name and finding its functions by name, as LoadLibrary and
// GetProcAddress do on the home platform.
//
// Windows names are mapped to shared libraries of ours (case-insensitive, any folder part of the
// name ignored, ".dll" assumed when the name has no extension):
//   "UxTheme.dll" -> libuxtheme.so (the visual-styles stand-in)
// A mapped library is looked for first in the folder of the module that calls LoadLibrary (the
// plug-in, or the test program), then through the library search path (dlopen by its soname).
// A Windows name without a mapping loads nothing; any other name (a path or a soname of this
// system) is handed to dlopen as it is. A missing library or function gives null.
//
// Test switch: for libuxtheme.so, GetProcAddress does not find the names listed, comma-separated,
// in the environment variable TASKCONV_UXTHEME_HIDE (read at every call), as if the library were
// an older version without them.
#pragma once

#include "WinTypes.h"

#include <cstdint>

// A function found by GetProcAddress; cast it to its real type before calling. It is void(*)()
// rather than the platform's integer-returning type because that is the type compilers accept
// casting to any function type from without a warning.
using FARPROC = void (*)();
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;

namespace platform {

HMODULE LoadLibraryA(const char* szFileName);
// The name is UTF-16, as on the platform.
HMODULE LoadLibraryW(LPCWSTR szFileName);
inline HMODULE LoadLibrary(const char* szFileName) { return LoadLibraryA(szFileName); }
// Each LoadLibrary of a module needs one FreeLibrary; FALSE for an unknown handle.
BOOL FreeLibrary(HMODULE hModule);
// The function of that name, or null (also for unknown handles, null names and ordinals).
FARPROC GetProcAddress(HMODULE hModule, const char* szProcName);

// The shared library a Windows name maps to ("libuxtheme.so"), or null when none is known.
const char* MapWindowsLibraryName(const char* szFileName);

}  // namespace platform
