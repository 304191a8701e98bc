// The host's half of the application profile: the storage the host installs, offered to the
// plug-ins of its process by two functions of its program file's export table.
#include "AppProfile.h"

namespace {
platform::IAppProfileStorage* g_pStorage = nullptr;
}  // namespace

extern "C" __declspec(dllexport) int TaskHostReadProfileInt(const char* szSection, const char* szEntry, int* pnValue)
{
    try {
        return g_pStorage && szSection && szEntry && pnValue && g_pStorage->ReadInt(szSection, szEntry, *pnValue);
    } catch (...) {
        return 0;
    }
}

extern "C" __declspec(dllexport) int TaskHostWriteProfileInt(const char* szSection, const char* szEntry, int nValue)
{
    try {
        return g_pStorage && szSection && szEntry && g_pStorage->WriteInt(szSection, szEntry, nValue);
    } catch (...) {
        return 0;
    }
}

namespace platform {

void SetAppProfileStorage(IAppProfileStorage* pStorage) { g_pStorage = pStorage; }

}  // namespace platform
