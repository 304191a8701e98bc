#include "FreeMindExporter.h"

#include "FreeMindIdentity.h"

void CFreeMindExporter::Release() { delete this; }

const char* CFreeMindExporter::GetMenuText() const { return FREEMIND_MENU_TEXT; }
const char* CFreeMindExporter::GetFileFilter() const { return FREEMIND_FILE_FILTER; }
const char* CFreeMindExporter::GetDefaultExtension() const { return FREEMIND_DEFAULT_EXTENSION; }

bool CFreeMindExporter::Export(ITaskTree* /*pSource*/, const char* /*szDestPath*/)
{
    return false;
}
