/*
 * Runs a modal dialog and ties its window to the C++ object. DoModal leaves the object in
 * s_pCreating, and AfxDlgProc picks it up at the window's first message and subclasses the window;
 * from then on messages reach OnWndMsg. That fills the controls on WM_INITDIALOG and turns
 * unhandled OK and Cancel clicks into OnOK and OnCancel.
 */
#include "Dialog.h"

#include "Exception.h"
#include "ExtensionModule.h"

namespace platform {

namespace {
// The dialog whose window is being created: its first message attaches it, so that it sees
// everything from the font and the controls' measuring on.
CDialog* s_pCreating = nullptr;
}  // namespace

INT_PTR CDialog::DoModal()
{
    const DialogTemplate* pTemplate = AfxFindDialogTemplate(m_nIDTemplate);
    if (!pTemplate || m_hWnd)
        return -1;
    // Saved and restored, also on an exception, so that a dialog run while another still waits for
    // its window does not lose the outer one.
    CDialog* pOuter = s_pCreating;
    s_pCreating = this;
    HWND hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    INT_PTR nResult;
    try {
        nResult = DialogBoxIndirectParam(nullptr, pTemplate, hParent, &CDialog::AfxDlgProc, 0);
    } catch (...) {
        s_pCreating = pOuter;
        throw;
    }
    s_pCreating = pOuter;
    return nResult;
}

INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Once the window is attached, messages that come back here get FALSE, which leaves them to
    // the default handling.
    if (FromHandlePermanent(hWnd) || !s_pCreating)
        return FALSE;
    CDialog* pDialog = s_pCreating;
    // Cleared before subclassing, so that no further window can claim the same object.
    s_pCreating = nullptr;
    if (!pDialog->SubclassWindow(hWnd))
        return FALSE;
    // The first message goes the whole way through the object like every later one.
    SetWindowLongPtr(hWnd, DWLP_MSGRESULT, AfxWndProc(hWnd, message, wParam, lParam));
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    if (m_hWnd)
        platform::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CException& e) {
        e.ReportError();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // When the exchange fails the dialog stays open, the error having been shown by UpdateData.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_INITDIALOG:
        *pResult = OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        // The dialog's own handlers come first and can take over the OK and Cancel buttons.
        if (CWnd::OnWndMsg(message, wParam, lParam, pResult))
            return TRUE;
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                *pResult = 0;
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                *pResult = 0;
                return TRUE;
            }
        }
        return FALSE;
    default:
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
}

}  // namespace platform
