/*
 * Finds a dialog's controls by id and binds them to window objects or copies check states, in the
 * direction m_bSaveAndValidate gives. A missing control is thrown as a CException, which ends the
 * exchange at that point.
 */
#include "DataExchange.h"

#include "OleDispatchException.h"

namespace platform {

namespace {
// A control the template lacks is a programming error the framework reports.
class CDataExchangeError : public CException {
public:
    explicit CDataExchangeError(int nIDC) : m_nIDC(nIDC) {}
    std::string GetErrorMessage() const override
    {
        return "The dialog has no control " + std::to_string(m_nIDC) + ".";
    }

private:
    int m_nIDC;
};

HWND Control(CDataExchange* pDX, int nIDC)
{
    HWND hWnd = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (!hWnd)
        throw CDataExchangeError(nIDC);
    return hWnd;
}
}  // namespace

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // A control already bound is left alone, so the same exchange can run again when the dialog
    // closes.
    if (rControl.m_hWnd)
        return;
    if (!rControl.SubclassWindow(Control(pDX, nIDC)))
        throw CDataExchangeError(nIDC);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWnd = Control(pDX, nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(hWnd, BM_GETCHECK));
    else
        SendMessage(hWnd, BM_SETCHECK, static_cast<WPARAM>(value));
}

}  // namespace platform
