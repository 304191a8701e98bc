#include "TaskStoreFactory.h"

#include <string_view>

#include "AsciiText.h"
#include "JsonTaskStore.h"
#include "MemoryTaskStore.h"
#include "RealTaskStore.h"

namespace outlookserver {

namespace {
bool EndsWithNoCase(std::string_view s, std::string_view sEnd)
{
    return s.size() >= sEnd.size() && platform::EqualNoCaseAscii(s.substr(s.size() - sEnd.size()), sEnd);
}

bool StartsWithNoCase(std::string_view s, std::string_view sStart)
{
    return platform::EqualNoCaseAscii(s.substr(0, sStart.size()), sStart);
}
}  // namespace

std::unique_ptr<ITaskStore> OpenTaskStore(const std::string& sSource)
{
    if (sSource.empty() || sSource == "memory:")
        return std::make_unique<CMemoryTaskStore>();
    if (EndsWithNoCase(sSource, ".json"))
        return std::make_unique<CJsonTaskStore>(sSource);
    // An iCalendar file or a CalDAV collection; any other path is not taken for an iCalendar
    // file, so that a mistyped source is reported rather than read as a calendar.
    if (EndsWithNoCase(sSource, ".ics") || StartsWithNoCase(sSource, "http://") ||
        StartsWithNoCase(sSource, "https://"))
        if (std::unique_ptr<ITaskStore> pStore = OpenRealTaskStore(sSource))
            return pStore;
    throw CTaskStoreError(static_cast<std::int32_t>(0x80070057u),
                          "no task store knows the source \"" + sSource + "\"");
}

}  // namespace outlookserver
