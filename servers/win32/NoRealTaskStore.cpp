// The iCalendar and CalDAV stores are the Linux build's: on Windows no such source is known.
#include "RealTaskStore.h"

namespace outlookserver {

std::unique_ptr<ITaskStore> OpenRealTaskStore(const std::string& /*source*/) { return nullptr; }

}  // namespace outlookserver
