// The entry points of the library and its application object.
#include <new>

#include "GanttExporter.h"
#include "GanttImporter.h"
#include "WinApp.h"

namespace {
// One application object per loaded library; it overrides nothing.
class CGanttConvApp : public platform::CWinApp {
public:
    CGanttConvApp() : platform::CWinApp(nullptr) {}
};
CGanttConvApp theApp;
}  // namespace

TASKCONV_EXPORT int GetInterfaceVersion() { return TASKCONV_INTERFACE_VERSION; }

TASKCONV_EXPORT ITaskExporter* CreateExportInterface() { return new (std::nothrow) CGanttExporter; }

TASKCONV_EXPORT ITaskImporter* CreateImportInterface() { return new (std::nothrow) CGanttImporter; }
