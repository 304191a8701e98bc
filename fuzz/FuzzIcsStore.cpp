// The iCalendar file store on arbitrary bytes: the file's tasks listed, then the first one
// removed, which rewrites the file.
#include <cstddef>
#include <cstdint>

#include "FuzzScratch.h"
#include "ICalendarFileStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string sPath = fuzz::WriteScratch("in.ics", pData, nSize);
    outlookserver::CICalendarFileStore store(sPath);
    try {
        const std::vector<outlookserver::StoredTask> tasks = store.FetchTasks();
        if (!tasks.empty())
            store.RemoveTask(tasks.front());
    } catch (const outlookserver::CTaskStoreError&) {
        // A clear refusal is what bad bytes should give.
    }
    return 0;
}
