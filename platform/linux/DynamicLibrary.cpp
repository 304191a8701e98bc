/*
 * Provides the Windows library calls on top of dlopen. A load turns the Windows name into a shared
 * object through kMappings, opens it and hands out the address of its entry in the table behind
 * Modules() as the HMODULE. FreeLibrary and GetProcAddress find that entry again by address, and
 * the last release closes the library.
 */
#include "DynamicLibrary.h"

#include "AsciiText.h"
#include "CodePage.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace platform {
namespace {

struct LibraryMapping {
    const char* szWindowsName;  // lower case
    const char* szSoname;
    const char* szHideVariable;  // names GetProcAddress does not find, or null
};

constexpr LibraryMapping kMappings[] = {
    {"uxtheme.dll", "libuxtheme.so", "TASKCONV_UXTHEME_HIDE"},
};

struct Module {
    void* pHandle = nullptr;
    const LibraryMapping* pMapping = nullptr;
    int nRefs = 0;
};

// By dlopen handle, so loading a library twice gives the same HMODULE.
std::map<void*, Module>& Modules()
{
    // A std::map never moves its elements, so the address of an entry stays valid as a handle
    // until the entry is erased.
    static std::map<void*, Module> map;
    return map;
}

const LibraryMapping* FindMapping(const char* szFileName)
{
    // Folder, case and a missing extension do not matter: C:\Windows\UxTheme is looked up as
    // uxtheme.dll.
    std::string_view s(szFileName);
    size_t nSlash = s.find_last_of("\\/");
    if (nSlash != std::string_view::npos)
        s.remove_prefix(nSlash + 1);
    std::string sName = ToLowerAscii(std::string(s));
    if (sName.find('.') == std::string::npos)
        sName += ".dll";
    for (const LibraryMapping& m : kMappings)
        if (sName == m.szWindowsName)
            return &m;
    return nullptr;
}

bool IsWindowsName(const char* szFileName)
{
    // Such a name without a mapping makes the load fail instead of reaching dlopen: kernel32 is
    // refused, libfoo.so is tried.
    std::string sName = ToLowerAscii(std::string(szFileName));
    return sName.find('\\') != std::string::npos || sName.find('.') == std::string::npos ||
           (sName.size() > 4 && sName.compare(sName.size() - 4, 4, ".dll") == 0);
}

HMODULE Load(const char* szFileName, const void* pCaller)
{
    if (!szFileName || !*szFileName)
        return nullptr;
    const LibraryMapping* pMapping = FindMapping(szFileName);
    void* pHandle = nullptr;
    if (pMapping) {
        Dl_info info{};
        // pCaller is an address inside the calling module, and dladdr names that module's file. A
        // library lying beside it is preferred to the one on the loader's search path.
        if (pCaller && dladdr(pCaller, &info) && info.dli_fname && *info.dli_fname) {
            std::error_code ec;
            std::filesystem::path beside = std::filesystem::path(info.dli_fname).parent_path() / pMapping->szSoname;
            if (std::filesystem::is_regular_file(beside, ec))
                pHandle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!pHandle)
            pHandle = dlopen(pMapping->szSoname, RTLD_NOW | RTLD_LOCAL);
    } else if (!IsWindowsName(szFileName)) {
        pHandle = dlopen(szFileName, RTLD_NOW | RTLD_LOCAL);
    }
    if (!pHandle)
        return nullptr;
    // A new entry starts with nRefs 0. After two loads it stands at 2 while dlopen's own count is
    // back at 1, so the one dlclose in FreeLibrary is enough.
    Module& m = Modules()[pHandle];
    if (m.nRefs > 0)
        dlclose(pHandle);  // dlopen counted it again; one count per entry is enough
    m.pHandle = pHandle;
    if (pMapping)
        m.pMapping = pMapping;
    ++m.nRefs;
    return reinterpret_cast<HMODULE>(&m);
}

Module* FromHandle(HMODULE hModule)
{
    // Comparing addresses means an unknown or already freed handle is not dereferenced.
    for (auto& [pHandle, m] : Modules())
        if (reinterpret_cast<HMODULE>(&m) == hModule)
            return &m;
    return nullptr;
}

bool IsHidden(const Module& m, const char* szProcName)
{
    if (!m.pMapping || !m.pMapping->szHideVariable)
        return false;
    // A comma-separated list, read at each lookup; spaces around a name are ignored, but case
    // counts.
    const char* szList = std::getenv(m.pMapping->szHideVariable);
    if (!szList)
        return false;
    std::string_view list(szList);
    while (!list.empty()) {
        size_t nComma = list.find(',');
        std::string_view item = list.substr(0, nComma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (item == szProcName)
            return true;
        if (nComma == std::string_view::npos)
            break;
        list.remove_prefix(nComma + 1);
    }
    return false;
}

}  // namespace

// The return address has to be taken here; inside Load it would point into this module instead of
// the caller's.
HMODULE LoadLibraryA(const char* szFileName) { return Load(szFileName, __builtin_return_address(0)); }

HMODULE LoadLibraryW(LPCWSTR szFileName)
{
    if (!szFileName)
        return nullptr;
    // UTF-16 to UTF-8 through the conversion the code page module already has.
    std::string sBytes;
    for (const WCHAR* p = szFileName; *p; ++p) {
        sBytes += static_cast<char>(*p & 0xFF);
        sBytes += static_cast<char>(*p >> 8);
    }
    std::string sName;
    if (!Utf16ToUtf8(sBytes, false, sName))
        return nullptr;
    return Load(sName.c_str(), __builtin_return_address(0));
}

BOOL FreeLibrary(HMODULE hModule)
{
    Module* p = FromHandle(hModule);
    if (!p)
        return FALSE;
    // Copied first, because erase destroys the entry p points to.
    void* pHandle = p->pHandle;
    if (--p->nRefs == 0) {
        Modules().erase(pHandle);
        dlclose(pHandle);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, const char* szProcName)
{
    Module* p = FromHandle(hModule);
    // Values below 64K are ordinals on the platform; no stand-in exports by ordinal.
    if (!p || reinterpret_cast<std::uintptr_t>(szProcName) < 0x10000 || IsHidden(*p, szProcName))
        return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(p->pHandle, szProcName));
}

// Only looks the name up and loads nothing; null when there is no mapping.
const char* MapWindowsLibraryName(const char* szFileName)
{
    const LibraryMapping* p = szFileName ? FindMapping(szFileName) : nullptr;
    return p ? p->szSoname : nullptr;
}

}  // namespace platform
