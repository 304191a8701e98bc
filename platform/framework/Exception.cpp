#include "Exception.h"

#include "WindowSystem.h"

namespace platform {

int CException::ReportError(UINT nType) const { return AfxMessageBox(GetErrorMessage(), nType); }

int AfxMessageBox(const std::string& sText, UINT nType)
{
    // The owner is the window that has the focus, the active dialog if any.
    HWND hOwner = GetFocus();
    while (hOwner && GetParent(hOwner))
        hOwner = GetParent(hOwner);
    return MessageBox(hOwner, sText.c_str(), nullptr, nType);
}

}  // namespace platform
