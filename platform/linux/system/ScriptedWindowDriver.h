// A window driver that plays a script: each step acts on the open dialog (check or uncheck an
// entry, toggle a check box, press OK, Cancel, Escape or the close box, or run any code). It
// keeps what the dialog looked like as it opened and the message boxes it was shown, so that
// tests can look at both afterwards.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "WindowDriver.h"

namespace platform {

class TASKCONV_SYSTEM_API CScriptedWindowDriver : public IWindowDriver {
public:
    using Step = std::function<void(HWND hDlg)>;

    struct MessageBoxRecord {
        std::string sText;
        std::string sCaption;
        UINT uType = 0;
    };

    // Steps are played in order, one per input the modal loop asks for.
    CScriptedWindowDriver& Then(Step step);
    CScriptedWindowDriver& ClickButton(int nID);
    CScriptedWindowDriver& ToggleListCheck(int nListID, int nIndex);
    CScriptedWindowDriver& SelectEntry(int nListID, int nIndex);
    CScriptedWindowDriver& PressKey(UINT nVirtualKey);
    CScriptedWindowDriver& PressCloseBox();
    // Keeps the dialog's state at this point of the script (see Snapshots).
    CScriptedWindowDriver& TakeSnapshot();

    // The answer to every message box (IDOK unless set).
    void SetMessageBoxAnswer(int nAnswer) { m_nMessageBoxAnswer = nAnswer; }

    // The dialogs as they opened, in order.
    const std::vector<DialogState>& Opened() const { return m_opened; }
    // The states kept by TakeSnapshot.
    const std::vector<DialogState>& Snapshots() const { return m_snapshots; }
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_messageBoxes; }
    // Results of the dialogs that ended, in order.
    const std::vector<INT_PTR>& Results() const { return m_results; }
    // Steps not played yet.
    std::size_t PendingSteps() const { return m_steps.size(); }

    void DialogOpened(HWND hDlg) override;
    bool NextInput(HWND hDlg) override;
    void DialogClosing(HWND hDlg, INT_PTR nResult) override;
    int ShowMessageBox(HWND hWndOwner, const std::string& sText, const std::string& sCaption, UINT uType) override;

private:
    std::deque<Step> m_steps;
    std::vector<DialogState> m_opened;
    std::vector<DialogState> m_snapshots;
    std::vector<MessageBoxRecord> m_messageBoxes;
    std::vector<INT_PTR> m_results;
    int m_nMessageBoxAnswer = IDOK;
};

// Installs a driver for the life of the object and puts the previous one back.
class CScopedWindowDriver {
public:
    explicit CScopedWindowDriver(IWindowDriver* pDriver) : m_pPrevious(GetWindowDriver())
    {
        SetWindowDriver(pDriver);
    }
    ~CScopedWindowDriver() { SetWindowDriver(m_pPrevious); }
    CScopedWindowDriver(const CScopedWindowDriver&) = delete;
    CScopedWindowDriver& operator=(const CScopedWindowDriver&) = delete;

private:
    IWindowDriver* m_pPrevious;
};

}  // namespace platform
