#include "OutlookImporter.h"

#include "OutlookIdentity.h"

void COutlookImporter::Release() { delete this; }

const char* COutlookImporter::GetMenuText() const { return OUTLOOK_MENU_TEXT; }
const char* COutlookImporter::GetFileFilter() const { return OUTLOOK_FILE_FILTER; }
const char* COutlookImporter::GetDefaultExtension() const { return OUTLOOK_DEFAULT_EXTENSION; }

bool COutlookImporter::Import(const char* /*szSourcePath*/, ITaskTree* pDest)
{
    // The automation import is not built yet; the host interface is still checked first so that
    // a host without it gets the same answer it will get then.
    if (!pDest)
        return false;
    void* pTasks = nullptr;
    pDest->QueryInterface(IID_ITaskTreeEx2, &pTasks);
    return false;
}
