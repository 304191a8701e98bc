// The host's JSON task-list reader on arbitrary bytes. What it accepts must write out and read
// back again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "CodePage.h"
#include "HostError.h"
#include "HostTaskTree.h"
#include "TaskListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    // The reference host runs as a UTF-8 system.
    platform::SetACPForTesting(65001);
    const std::string_view sJson(reinterpret_cast<const char*>(pData), nSize);
    std::string sWritten;
    {
        CHostTaskTree tree;
        try {
            ReadTaskList(sJson, "fuzz.json", tree);
        } catch (const CHostError&) {
            return 0;
        }
        sWritten = WriteTaskList(tree);
    }
    CHostTaskTree again;
    try {
        ReadTaskList(sWritten, "again.json", again);
    } catch (const CHostError&) {
        std::abort();
    }
    if (WriteTaskList(again) != sWritten)
        std::abort();
    return 0;
}
