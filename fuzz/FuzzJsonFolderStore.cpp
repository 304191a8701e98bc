// The JSON folder store on arbitrary bytes: the strict reading, whose task spans must lie in the
// text in order, then the store's listing and the removal of the first task.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzScratch.h"
#include "JsonTaskFolder.h"
#include "JsonTaskStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string_view sText(reinterpret_cast<const char*>(pData), nSize);
    try {
        std::size_t nLast = 0;
        for (const outlookserver::JsonFolderTask& entry : outlookserver::ParseJsonTaskFolder(sText, "in.json")) {
            if (entry.nBegin < nLast || entry.nEnd > nSize || entry.nBegin >= entry.nEnd ||
                sText[entry.nBegin] != '{' || sText[entry.nEnd - 1] != '}')
                std::abort();
            nLast = entry.nEnd;
        }
    } catch (const outlookserver::CTaskStoreError&) {
        return 0;
    }
    outlookserver::CJsonTaskStore store(fuzz::WriteScratch("in.json", pData, nSize));
    try {
        const std::vector<outlookserver::StoredTask> tasks = store.FetchTasks();
        if (!tasks.empty())
            store.RemoveTask(tasks.front());
    } catch (const outlookserver::CTaskStoreError&) {
    }
    return 0;
}
