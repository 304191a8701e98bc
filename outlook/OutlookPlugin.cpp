// The entry points of the library and its registration as an extension module, so that its
// dialog template can be found while it is loaded.
#include <new>

#include "OutlookImporter.h"
#include "OutlookResources.h"

namespace {
COutlookModuleRegistration g_registration;
}  // namespace

#ifdef _WIN32
// The runtime constructs the registration at process attach before it calls this; a module
// that could not be registered is not loaded.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*hInstance*/, DWORD dwReason, void* /*pReserved*/)
{
    const DWORD kProcessAttach = 1;
    return dwReason != kProcessAttach || g_registration.IsRegistered() ? TRUE : FALSE;
}
#endif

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
