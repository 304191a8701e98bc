/*
 * Queues closures that act on a dialog and plays one for each input the modal loop asks for, while
 * recording dialog states, results and message boxes. The builder methods go through Then, which
 * returns the driver itself so that calls can be chained. No step touches a dialog until NextInput
 * runs it.
 */
#include "ScriptedWindowDriver.h"

namespace platform {

CScriptedWindowDriver& CScriptedWindowDriver::Then(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

CScriptedWindowDriver& CScriptedWindowDriver::ClickButton(int nID)
{
    return Then([nID](HWND hDlg) { ClickDialogButton(hDlg, nID); });
}

CScriptedWindowDriver& CScriptedWindowDriver::ToggleListCheck(int nListID, int nIndex)
{
    return Then([nListID, nIndex](HWND hDlg) { ToggleListEntryCheck(hDlg, nListID, nIndex); });
}

CScriptedWindowDriver& CScriptedWindowDriver::SelectEntry(int nListID, int nIndex)
{
    return Then([nListID, nIndex](HWND hDlg) { SelectListEntry(hDlg, nListID, nIndex); });
}

CScriptedWindowDriver& CScriptedWindowDriver::PressKey(UINT nVirtualKey)
{
    return Then([nVirtualKey](HWND hDlg) { PressDialogKey(hDlg, nVirtualKey); });
}

CScriptedWindowDriver& CScriptedWindowDriver::PressCloseBox()
{
    return Then([](HWND hDlg) { platform::PressCloseBox(hDlg); });
}

CScriptedWindowDriver& CScriptedWindowDriver::TakeSnapshot()
{
    // The step captures this, so the driver must stay at the same address until the step has run.
    return Then([this](HWND hDlg) { m_snapshots.push_back(DescribeDialog(hDlg)); });
}

void CScriptedWindowDriver::DialogOpened(HWND hDlg) { m_opened.push_back(DescribeDialog(hDlg)); }

bool CScriptedWindowDriver::NextInput(HWND hDlg)
{
    if (m_steps.empty())
        return false;
    // The step leaves the queue before it runs, so one that opens a nested dialog lets that dialog
    // start with the following step.
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    step(hDlg);
    return true;
}

void CScriptedWindowDriver::DialogClosing(HWND /*hDlg*/, INT_PTR nResult) { m_results.push_back(nResult); }

int CScriptedWindowDriver::ShowMessageBox(HWND /*hWndOwner*/, const std::string& sText,
                                          const std::string& sCaption, UINT uType)
{
    m_messageBoxes.push_back({sText, sCaption, uType});
    return m_nMessageBoxAnswer;
}

}  // namespace platform
