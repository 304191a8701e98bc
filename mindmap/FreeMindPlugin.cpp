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

TASKCONV_EXPORT ITaskExporter* CreateExportInterface() { return new (std::nothrow) CFreeMindExporter; }

TASKCONV_EXPORT ITaskImporter* CreateImportInterface() { return new (std::nothrow) CFreeMindImporter; }
