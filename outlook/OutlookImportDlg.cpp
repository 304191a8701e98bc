#include "OutlookImportDlg.h"

#include "AppProfile.h"
#include "Exception.h"
#include "OutlookResources.h"

COutlookImportDlg::COutlookImportDlg(const OutlookImportSteps& steps)
    : CDialog(IDD_OUTLOOKIMPORT_DIALOG, nullptr), m_steps(steps)
{
    // 1 asks for the removal; any other stored value (a hand-edited 2, -1) does not.
    m_bRemoveOutlookTasks = platform::GetProfileInt(OUTLOOK_PROFILE_SECTION, OUTLOOK_PROFILE_REMOVE, 0) == 1 ? 1 : 0;
}

COutlookImportDlg::~COutlookImportDlg() = default;

int COutlookImportDlg::DoImport(ITaskTree* pTasks)
{
    void* pTasksEx2 = nullptr;
    if (pTasks)
        pTasks->QueryInterface(IID_ITaskTreeEx2, &pTasksEx2);
    if (!pTasksEx2)
        return 0;
    m_pTaskTree = static_cast<ITaskTreeEx2*>(pTasksEx2);
    m_bImportFailed = false;
    INT_PTR nResult = DoModal();
    m_pTaskTree = nullptr;
    return nResult == IDOK && !m_bImportFailed ? 1 : 0;
}

void COutlookImportDlg::DoDataExchange(platform::CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    platform::DDX_Control(pDX, IDC_TASKLIST, m_lstTasks);
    platform::DDX_Check(pDX, IDC_REMOVEOUTLOOKTASKS, m_bRemoveOutlookTasks);
}

BOOL COutlookImportDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        m_steps.pfnFillTaskList(*this);
    } catch (const platform::CException& e) {
        // The list keeps what was added; the dialog opens all the same, with its default focus.
        m_bListingFailed = true;
        e.ReportError();
    }
    return TRUE;
}

void COutlookImportDlg::OnOK()
{
    CDialog::OnOK();
    try {
        m_steps.pfnImportCheckedTasks(*this);
    } catch (...) {
        // The framework shows the error; the host is told the import did not succeed.
        m_bImportFailed = true;
        throw;
    }
}

void COutlookImportDlg::OnDestroy()
{
    CDialog::OnDestroy();
    m_pOutlook.reset();
    m_pTaskTree = nullptr;
}

std::string COutlookImportDlg::ListedEntryID(int nPosition) const
{
    auto it = m_mapEntryIDs.find(nPosition);
    return it == m_mapEntryIDs.end() ? std::string() : it->second;
}
