// The CalDAV store's reading of a calendar query's multistatus answer on arbitrary bytes; every
// task it lists must lie strictly inside the collection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CalDavStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string sCollection = "http://127.0.0.1:5232/ann/tasks/";
    try {
        for (const outlookserver::StoredTask& task : outlookserver::TasksOfCalendarQueryAnswer(
                 sCollection, std::string(reinterpret_cast<const char*>(pData), nSize)))
            if (task.sLocator.compare(0, sCollection.size(), sCollection) != 0 ||
                task.sLocator.find('\n') <= sCollection.size())
                std::abort();
    } catch (const outlookserver::CTaskStoreError&) {
    }
    return 0;
}
