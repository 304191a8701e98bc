// The host's profile on arbitrary bytes: the option read, written, and read back, both by the
// same profile and by a fresh one from the rewritten file; the rewrite changes no line but the
// value's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "IniProfile.h"
#include "TestPaths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string sPath = fuzz::WriteScratch("taskhost.ini", pData, nSize);
    const std::string sBefore(reinterpret_cast<const char*>(pData), nSize);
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
