#include "FreeMindImporter.h"

#include "FreeMindIdentity.h"

void CFreeMindImporter::Release() { delete this; }

const char* CFreeMindImporter::GetMenuText() const { return FREEMIND_MENU_TEXT; }
const char* CFreeMindImporter::GetFileFilter() const { return FREEMIND_FILE_FILTER; }
const char* CFreeMindImporter::GetDefaultExtension() const { return FREEMIND_DEFAULT_EXTENSION; }

bool CFreeMindImporter::Import(const char* /*szSourcePath*/, ITaskTree* /*pDest*/)
{
    return false;
}
