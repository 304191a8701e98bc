// The entry points of the library and its application object.
#include <new>

#include "FreeMindExporter.h"
#include "FreeMindImporter.h"
#include "WinApp.h"

namespace {
// One application object per loaded library; it overrides nothing.
class CMindMapConvApp : public platform::CWinApp {
public:
    CMindMapConvApp() : platform::CWinApp(nullptr) {}
};
CMindMapConvApp theApp;
}  // namespace

TASKCONV_EXPORT int GetInterfaceVersion() { return TASKCONV_INTERFACE_VERSION; }

// No exception leaves the library: a converter that cannot be made is null.
TASKCONV_EXPORT ITaskExporter* CreateExportInterface()
{
    try {
        return new (std::nothrow) CFreeMindExporter;
    } catch (...) {
        return nullptr;
    }
}

// No exception leaves the library: a converter that cannot be made is null.
TASKCONV_EXPORT ITaskImporter* CreateImportInterface()
{
    try {
        return new (std::nothrow) CFreeMindImporter;
    } catch (...) {
        return nullptr;
    }
}
