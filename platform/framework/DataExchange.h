// The framework's dialog data exchange: DoDataExchange binds controls to members and moves
// values between them, into the controls when a dialog opens and back on OK.
#pragma once

#include "Wnd.h"

namespace platform {

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
    {}

    // TRUE: from the controls into the members.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds control nIDC to rControl, subclassing it the first time.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// A check box's state (0, 1, 2) and an int.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

}  // namespace platform
