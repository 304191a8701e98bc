// The INI files on arbitrary bytes: the server registry read, and the host's profile: the option read, written, and read back, both by the
// same profile and by a fresh one from the rewritten file; the rewrite changes no line but the
// value's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "AutomationRegistry.h"
#include "FuzzScratch.h"
#include "IniProfile.h"
#include "TestPaths.h"

namespace {

// The same bytes as the server registry, looked up for a ProgID no input will name, so that no
// library a mutation names is ever loaded: the reading and the trust checks only.
void ReadAsRegistry(const std::string& sPath)
{
    ::setenv("TASKCONV_SERVER_REGISTRY", sPath.c_str(), 1);
    platform::IDispatch* p = nullptr;
    if (platform::CreateAutomationObject("Fuzz.NeverRegistered.7f3a9c0e", &p) == S_OK || p)
        std::abort();
    ::unsetenv("TASKCONV_SERVER_REGISTRY");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string sPath = fuzz::WriteScratch("taskhost.ini", pData, nSize);
    const std::string sBefore(reinterpret_cast<const char*>(pData), nSize);
    ReadAsRegistry(fuzz::WriteScratch("servers.ini", pData, nSize));
    CIniProfile profile(sPath);
    int nValue = 0;
    const bool bHad = profile.ReadInt("Importers\\Outlook", "RemoveOutlookTasks", nValue);
    const int nNew = bHad && nValue == 7 ? 8 : 7;
    if (!profile.WriteInt("Importers\\Outlook", "RemoveOutlookTasks", nNew))
        return 0;
    int nRead = 0;
    if (!profile.ReadInt("Importers\\Outlook", "RemoveOutlookTasks", nRead) || nRead != nNew)
        std::abort();
    CIniProfile again(sPath);
    if (!again.ReadInt("Importers\\Outlook", "RemoveOutlookTasks", nRead) || nRead != nNew)
        std::abort();
    // What differs lies within one line of the old text: a value replaced, or lines inserted.
    const std::string sAfter = testpaths::ReadFile(sPath);
    std::size_t nPrefix = 0;
    while (nPrefix < sBefore.size() && nPrefix < sAfter.size() && sBefore[nPrefix] == sAfter[nPrefix])
        ++nPrefix;
    std::size_t nSuffix = 0;
    while (nSuffix < sBefore.size() - nPrefix && nSuffix < sAfter.size() - nPrefix &&
           sBefore[sBefore.size() - 1 - nSuffix] == sAfter[sAfter.size() - 1 - nSuffix])
        ++nSuffix;
    if (sBefore.substr(nPrefix, sBefore.size() - nPrefix - nSuffix).find('\n') != std::string::npos)
        std::abort();
    return 0;
}
