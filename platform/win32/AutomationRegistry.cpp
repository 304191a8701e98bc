// The plug-ins' and the host's reach of the process-wide automation services (AutomationRegistry.h):
// the server's in-process library found through its class's registration, the text note through
// the host's export.
#include "AutomationRegistry.h"

#include "CodePage.h"
#include "DynamicLibrary.h"
#include "Win32Ui.h"

extern "C" {
// Turns a ProgID into its class id, then into the library path registered for that class, then
// into a module already loaded here, whose exported entry point commits or drops the held-back
// changes. Text conversion notes go to the program file's exports where it has them, otherwise to
// a flag kept here.
__declspec(dllimport) HMODULE WINAPI GetModuleHandleA(const char* lpModuleName);
__declspec(dllimport) int WINAPI StringFromGUID2(REFIID rguid, OLECHAR* lpsz, int cchMax);
__declspec(dllimport) LONG WINAPI RegGetValueA(void* hkey, const char* lpSubKey, const char* lpValue,
                                               DWORD dwFlags, DWORD* pdwType, void* pvData, DWORD* pcbData);
}

namespace platform {

namespace {

constexpr DWORD RRF_RT_REG_SZ = 0x2;
void* const HKEY_CLASSES_ROOT_ = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x80000000u));

// The in-process library that serves the ProgID, when this process has it loaded.
HMODULE ServerModule(const char* szProgID)
{
    GUID clsid{};
    if (!szProgID || FAILED(::CLSIDFromProgID(AnsiToUtf16(szProgID).c_str(), &clsid)))
        return nullptr;
    // A GUID in braces takes 38 characters and a terminating null, so 40 units are enough.
    OLECHAR szClsid[40] = {};
    if (!::StringFromGUID2(clsid, szClsid, 40))
        return nullptr;
    std::string sKey = "CLSID\\" + Utf16ToAnsi(szClsid) + "\\InprocServer32";
    char szPath[1024] = {};
    DWORD cb = sizeof szPath;
    // The null value name reads the key's default value, which holds the path; one too long for
    // szPath makes the call fail, and the server counts as not loaded.
    if (RegGetValueA(HKEY_CLASSES_ROOT_, sKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, szPath, &cb) != 0)
        return nullptr;
    // Neither loads the library nor adds a reference, so callers must not free the handle.
    return ::GetModuleHandleA(szPath);
}

bool g_bTextLoss = false;

}  // namespace

HRESULT CommitAutomationChanges(const char* szProgID, AutomationChangeReport& report)
{
    HMODULE hServer = ServerModule(szProgID);
    auto pfn = hServer ? reinterpret_cast<PFN_CommitAutomationServerChanges>(
                             GetProcAddress(hServer, AUTOMATION_SERVER_COMMIT_ENTRY_POINT))
                       : nullptr;
    return pfn ? pfn(szProgID, &report) : S_OK;
}

std::size_t CancelAutomationChanges(const char* szProgID)
{
    HMODULE hServer = ServerModule(szProgID);
    auto pfn = hServer ? reinterpret_cast<PFN_CancelAutomationServerChanges>(
                             GetProcAddress(hServer, AUTOMATION_SERVER_CANCEL_ENTRY_POINT))
                       : nullptr;
    return pfn ? pfn(szProgID) : 0;
}

// Each note replaces the last: true followed by false leaves no loss to report.
void NoteTextConversion(bool bUsedDefaultChar)
{
    using PFNNOTE = void (*)(int);
    // A null module name means the program file of the process, not this module.
    if (auto pfn =
            reinterpret_cast<PFNNOTE>(GetProcAddress(::GetModuleHandleA(nullptr), "TaskHostNoteTextConversion")))
        pfn(bUsedDefaultChar ? 1 : 0);
    else
        g_bTextLoss = bUsedDefaultChar;
}

bool TakeTextConversionLoss()
{
    using PFNTAKE = int (*)();
    if (auto pfn =
            reinterpret_cast<PFNTAKE>(GetProcAddress(::GetModuleHandleA(nullptr), "TaskHostTakeTextConversionLoss")))
        return pfn() != 0;
    bool b = g_bTextLoss;
    // Cleared on reading, so a second call without a new note answers false.
    g_bTextLoss = false;
    return b;
}

}  // namespace platform
