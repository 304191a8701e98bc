// Opens the task store a source names: an iCalendar file or a CalDAV collection.
#pragma once

#include <memory>
#include <string>

#include "TaskStore.h"

namespace outlookserver {

// An http:// or https:// address gives a CalDAV collection, a folder a folder of iCalendar
// files, any other text without a URL scheme an iCalendar file path; nullptr for an empty source or another scheme. Nothing is
// read or sent until the store's tasks are fetched.
std::unique_ptr<ITaskStore> OpenRealTaskStore(const std::string& source);

}  // namespace outlookserver
