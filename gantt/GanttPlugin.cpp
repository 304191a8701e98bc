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

// No exception leaves the library: a converter that cannot be made is null.
TASKCONV_EXPORT ITaskExporter* CreateExportInterface()
{
    try {
        return new (std::nothrow) CGanttExporter;
    } catch (...) {
        return nullptr;
    }
}

// No exception leaves the library: a converter that cannot be made is null.
TASKCONV_EXPORT ITaskImporter* CreateImportInterface()
{
    try {
        return new (std::nothrow) CGanttImporter;
    } catch (...) {
        return nullptr;
    }
}
