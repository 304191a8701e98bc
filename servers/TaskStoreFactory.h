// The task store a source string names, so the server's store can be chosen from outside (the
// host's --from, a server parameter in the registry file):
//   "" or "memory:"   an empty folder in memory;
//   PATH.json         a folder kept in that JSON file (JsonTaskStore.h);
//   PATH.ics          the VTODOs of an iCalendar file (stores/ICalendarFileStore.h);
//   FOLDER            the VTODOs of a folder of .ics files, one item each (stores/VdirStore.h);
//   http(s)://HOST/PATH/  a CalDAV task collection (stores/CalDavStore.h).
// The extensions and schemes are taken in any case.
// Throws CTaskStoreError for a source no store knows.
#pragma once

#include <memory>
#include <string>

#include "TaskStore.h"

namespace outlookserver {

std::unique_ptr<ITaskStore> OpenTaskStore(const std::string& sSource);

// "" when the source names a store that can be opened: a readable regular file of a known
// kind, a folder of .ics files, a calendar collection on a server that answers. Else what the
// source is instead, as a fragment for a message: "no such file or folder", "a file of unknown
// kind (.txt)", "a URL of scheme webcal, not http or https", "a principal's collection, not a
// calendar collection ...". A collection is asked with one PROPFIND; nothing else is read.
std::string WhyNotATaskSource(const std::string& sSource);

}  // namespace outlookserver
