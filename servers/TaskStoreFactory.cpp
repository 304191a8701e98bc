#include "TaskStoreFactory.h"

#include "AsciiText.h"
#include "JsonTaskStore.h"
#include "MemoryTaskStore.h"
#include "RealTaskStore.h"

namespace outlookserver {

std::unique_ptr<ITaskStore> OpenTaskStore(const std::string& sSource)
{
    if (sSource.empty() || sSource == "memory:")
        return std::make_unique<CMemoryTaskStore>();
    if (platform::EndsWithNoCaseAscii(sSource, ".json"))
        return std::make_unique<CJsonTaskStore>(sSource);
    // An iCalendar file or a CalDAV collection; any other path is not taken for an iCalendar
    // file, so that a mistyped source is reported rather than read as a calendar.
    if (platform::EndsWithNoCaseAscii(sSource, ".ics") || platform::StartsWithNoCaseAscii(sSource, "http://") ||
        platform::StartsWithNoCaseAscii(sSource, "https://"))
        if (std::unique_ptr<ITaskStore> pStore = OpenRealTaskStore(sSource))
            return pStore;
    throw CTaskStoreError(static_cast<std::int32_t>(0x80070057u),
                          "no task store knows the source \"" + sSource + "\"");
}

}  // namespace outlookserver
