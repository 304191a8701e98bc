#include "TaskStoreFactory.h"

#include "JsonTaskStore.h"
#include "MemoryTaskStore.h"
#include "RealTaskStore.h"

namespace outlookserver {

namespace {
bool EndsWithNoCase(const std::string& s, const std::string& sEnd)
{
    if (s.size() < sEnd.size())
        return false;
    for (size_t i = 0; i < sEnd.size(); ++i) {
        char c = s[s.size() - sEnd.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != sEnd[i])
            return false;
    }
    return true;
}

bool StartsWithNoCase(const std::string& s, const std::string& sStart)
{
    if (s.size() < sStart.size())
        return false;
    for (size_t i = 0; i < sStart.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != sStart[i])
            return false;
    }
    return true;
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
