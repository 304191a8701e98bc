// The task stores a source names on Windows: the in-memory and the JSON folder. The iCalendar and
// CalDAV stores (libical, libcurl) are the Linux build's; such a source is refused as unknown.
#include "TaskStoreFactory.h"

#include "AsciiText.h"
#include "JsonTaskStore.h"
#include "MemoryTaskStore.h"

namespace outlookserver {

std::unique_ptr<ITaskStore> OpenTaskStore(const std::string& sSource)
{
    if (sSource.empty() || sSource == "memory:")
        return std::make_unique<CMemoryTaskStore>();
    if (platform::EndsWithNoCaseAscii(sSource, ".json"))
        return std::make_unique<CJsonTaskStore>(sSource);
    throw CTaskStoreError(static_cast<std::int32_t>(0x80070057u),
                          "no task store of the Windows build knows the source \"" + sSource + "\"");
}

}  // namespace outlookserver
