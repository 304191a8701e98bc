// The plug-ins' half of the application profile: the host's storage reached through the two
// functions the process's program file exports (AppProfile.h).
#include "AppProfile.h"

#include "DynamicLibrary.h"

// Reads and writes integer settings through two functions looked up by name in the running program
// on every call. Without the export, reads give the caller's default and writes give FALSE. The
// in-memory storage class stands apart from that path and keeps its values in a map keyed by
// section and entry.
extern "C" __declspec(dllimport) HMODULE WINAPI GetModuleHandleA(const char* lpModuleName);

namespace platform {

namespace {
using PFNREADPROFILEINT = int (*)(const char* szSection, const char* szEntry, int* pnValue);
using PFNWRITEPROFILEINT = int (*)(const char* szSection, const char* szEntry, int nValue);

template <class Fn>
Fn HostFunction(const char* szName)
{
    // A null module name means the process's executable, not the DLL holding this code. The cast
    // checks nothing, so Fn must match the export's real signature.
    return reinterpret_cast<Fn>(GetProcAddress(::GetModuleHandleA(nullptr), szName));
}
}  // namespace

bool CMemoryProfileStorage::ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue)
{
    // Unlike operator[], find adds no entry on a miss, and nValue stays untouched.
    auto it = m_values.find({sSection, sEntry});
    if (it == m_values.end())
        return false;
    nValue = it->second;
    return true;
}

bool CMemoryProfileStorage::WriteInt(const std::string& sSection, const std::string& sEntry, int nValue)
{
    m_values[{sSection, sEntry}] = nValue;
    return true;
}

UINT GetProfileInt(const char* szSection, const char* szEntry, int nDefault)
{
    int nValue = nDefault;
    auto pfnRead = HostFunction<PFNREADPROFILEINT>("TaskHostReadProfileInt");
    if (pfnRead && szSection && szEntry && pfnRead(szSection, szEntry, &nValue))
        return static_cast<UINT>(nValue);
    // Returns nDefault, not nValue, which a failed read may have changed. A default of -1 comes
    // back as 0xFFFFFFFF.
    return static_cast<UINT>(nDefault);
}

BOOL WriteProfileInt(const char* szSection, const char* szEntry, int nValue)
{
    auto pfnWrite = HostFunction<PFNWRITEPROFILEINT>("TaskHostWriteProfileInt");
    if (!pfnWrite || !szSection || !szEntry)
        return FALSE;
    return pfnWrite(szSection, szEntry, nValue) ? TRUE : FALSE;
}

}  // namespace platform
