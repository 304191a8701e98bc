// The entry points of the library and its registration as an extension module, so that its
// dialog template can be found while it is loaded.
#include <new>

#include "ExtensionModule.h"
#include "OutlookImporter.h"

namespace {
using platform::AFX_EXTENSION_MODULE;
using platform::CDynLinkLibrary;

AFX_EXTENSION_MODULE g_outlookModule;

// Registers the module when the library is loaded and unregisters it when it is unloaded.
class COutlookModuleRegistration {
public:
    COutlookModuleRegistration()
    {
        if (platform::AfxInitExtensionModule(g_outlookModule, "outlooktasks"))
            m_pLibrary = new CDynLinkLibrary(g_outlookModule);
    }
    ~COutlookModuleRegistration()
    {
        delete m_pLibrary;
        platform::AfxTermExtensionModule(g_outlookModule);
    }

    COutlookModuleRegistration(const COutlookModuleRegistration&) = delete;
    COutlookModuleRegistration& operator=(const COutlookModuleRegistration&) = delete;

private:
    CDynLinkLibrary* m_pLibrary = nullptr;
};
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
