#include "GanttExporter.h"

#include "GanttIdentity.h"

void CGanttExporter::Release() { delete this; }

const char* CGanttExporter::GetMenuText() const { return GANTT_MENU_TEXT; }
const char* CGanttExporter::GetFileFilter() const { return GANTT_FILE_FILTER; }
const char* CGanttExporter::GetDefaultExtension() const { return GANTT_DEFAULT_EXTENSION; }

bool CGanttExporter::Export(ITaskTree* /*pSource*/, const char* /*szDestPath*/)
{
    return false;
}
