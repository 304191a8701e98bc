// The task store a source string names, so the server's store can be chosen from outside (the
// host's --from, a server parameter in the registry file):
//   "" or "memory:"   an empty folder in memory;
//   PATH.json         a folder kept in that JSON file (JsonTaskStore.h);
//   PATH.ics          the VTODOs of an iCalendar file (stores/ICalendarFileStore.h);
//   http(s)://HOST/PATH/  a CalDAV task collection (stores/CalDavStore.h).
// The extensions and schemes are taken in any case.
// Throws CTaskStoreError for a source no store knows.
#pragma once

#include <memory>
#include <string>

#include "TaskStore.h"

namespace outlookserver {

std::unique_ptr<ITaskStore> OpenTaskStore(const std::string& sSource);

}  // namespace outlookserver
