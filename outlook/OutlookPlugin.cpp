// The entry points of the library and its registration as an extension module, so that its
// dialog template can be found while it is loaded.
#include <new>

#include "OutlookImporter.h"
#include "OutlookResources.h"

namespace {
COutlookModuleRegistration g_registration;
}  // namespace

TASKCONV_EXPORT int GetInterfaceVersion() { return TASKCONV_INTERFACE_VERSION; }

// No exception leaves the library: a converter that cannot be made is null.
TASKCONV_EXPORT ITaskImporter* CreateImportInterface()
{
    try {
        return new (std::nothrow) COutlookImporter;
    } catch (...) {
        return nullptr;
    }
}
