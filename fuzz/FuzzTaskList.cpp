// The host's JSON task-list reader on arbitrary bytes. What it accepts must write out and read
// back again, and its two ways of reading must agree: the fast parser makes the tree the JSON
// library's reading makes, or gives up on the bytes and leaves the tree empty. Each input is
// read on a UTF-8 system, as the reference host runs, and on a windows-1252 one, where
// characters get lost.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "HostError.h"
#include "HostTaskTree.h"
#include "TaskListFile.h"

namespace {

// The tree as text with the places of its lost characters, or the message of the error.
std::string Outcome(const CTaskListReadInfo& info, const CHostTaskTree& tree)
{
    std::string s = WriteTaskList(tree);
    for (const std::string& sPlace : info.lostPlaces)
        s += "lost: " + sPlace + "\n";
    return s;
}

void ReadBothWays(std::string_view sJson)
{
    std::string sLibrary;
    bool bAccepted = false;
    {
        CHostTaskTree tree;
        try {
            const CTaskListReadInfo info = ReadTaskListWithLibrary(sJson, "fuzz.json", tree);
            sLibrary = Outcome(info, tree);
            bAccepted = true;
        } catch (const CHostError& e) {
            sLibrary = e.what();
        }
    }
    {
        CHostTaskTree tree;
        std::string sRead;
        try {
            const CTaskListReadInfo info = ReadTaskList(sJson, "fuzz.json", tree);
            sRead = Outcome(info, tree);
        } catch (const CHostError& e) {
            sRead = e.what();
        }
        if (sRead != sLibrary)
            std::abort();
    }
    {
        CHostTaskTree tree;
        std::optional<CTaskListReadInfo> fast;
        try {
            fast = ReadTaskListFast(sJson, "fuzz.json", tree);
        } catch (const CHostError&) {
            std::abort();  // it gives up instead of naming a problem
        }
        if (fast ? !bAccepted || Outcome(*fast, tree) != sLibrary : tree.TaskCount() != 0)
            std::abort();
    }
    if (!bAccepted)
        return;

    // What was accepted reads back from its own text.
    std::string sWritten;
    {
        CHostTaskTree tree;
        ReadTaskList(sJson, "fuzz.json", tree);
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string_view sJson(reinterpret_cast<const char*>(pData), nSize);
    for (unsigned nCodePage : {65001u, 1252u}) {
        platform::SetACPForTesting(nCodePage);
        ReadBothWays(sJson);
    }
    return 0;
}
