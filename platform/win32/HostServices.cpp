// The host's half of the process-wide services: the profile storage the host installs and the
// note of a lossy text conversion, offered to the plug-ins of its process by functions of its
// program file's export table (AppProfile.h, AutomationRegistry.h).
#include "AppProfile.h"

namespace {
platform::IAppProfileStorage* g_pStorage = nullptr;
bool g_bTextLoss = false;
}  // namespace

extern "C" __declspec(dllexport) void TaskHostNoteTextConversion(int bUsedDefaultChar)
{
    g_bTextLoss = bUsedDefaultChar != 0;
}

extern "C" __declspec(dllexport) int TaskHostTakeTextConversionLoss()
{
    int b = g_bTextLoss ? 1 : 0;
    g_bTextLoss = false;
    return b;
}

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
