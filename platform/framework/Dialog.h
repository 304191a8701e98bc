// The framework's dialog over a resource template: DoModal finds the template among the
// resources of the registered modules and runs it on the window system; OnInitDialog performs
// the data exchange into the controls, OnOK takes it back and ends the dialog with IDOK,
// OnCancel ends it with IDCANCEL (also for Escape and the close box).
#pragma once

#include "DataExchange.h"
#include "DialogTemplate.h"
#include "Wnd.h"

namespace platform {

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
    {}

    // IDOK or IDCANCEL (or what EndDialog was given); -1 when the dialog could not be shown
    // (no template, no window driver).
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    // Data exchange in the direction given; FALSE when it failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();

protected:
    virtual void DoDataExchange(CDataExchange* /*pDX*/) {}
    virtual void OnOK();
    virtual void OnCancel();

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace platform
