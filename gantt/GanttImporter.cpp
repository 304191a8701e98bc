#include "GanttImporter.h"

#include "GanttIdentity.h"

void CGanttImporter::Release() { delete this; }

const char* CGanttImporter::GetMenuText() const { return GANTT_MENU_TEXT; }
const char* CGanttImporter::GetFileFilter() const { return GANTT_FILE_FILTER; }
const char* CGanttImporter::GetDefaultExtension() const { return GANTT_DEFAULT_EXTENSION; }

bool CGanttImporter::Import(const char* /*szSourcePath*/, ITaskTree* /*pDest*/)
{
    return false;
}
