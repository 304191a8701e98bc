// Dynamic libraries on Windows: the system's loader, with no name mapping.
#include "DynamicLibrary.h"

#include "Win32Api.h"

namespace platform {

HMODULE LoadLibraryA(const char* szFileName)
{
    return szFileName ? static_cast<HMODULE>(::LoadLibraryA(szFileName)) : nullptr;
}

HMODULE LoadLibraryW(LPCWSTR szFileName)
{
    return szFileName ? static_cast<HMODULE>(::LoadLibraryW(szFileName)) : nullptr;
}

BOOL FreeLibrary(HMODULE hModule) { return hModule && ::FreeLibrary(hModule) ? TRUE : FALSE; }

FARPROC GetProcAddress(HMODULE hModule, const char* szProcName)
{
    // An ordinal (a "name" below 0x10000) is not looked up, as on Linux.
    if (!hModule || !szProcName || reinterpret_cast<std::uintptr_t>(szProcName) < 0x10000)
        return nullptr;
    return reinterpret_cast<FARPROC>(::GetProcAddress(hModule, szProcName));
}

// The system's own names need no mapping.
const char* MapWindowsLibraryName(const char* /*szFileName*/) { return nullptr; }

}  // namespace platform
