// What every window driver of the host tells after a dialog, so that one outcome has one
// meaning whichever driver ran it: a dialog that could not be shown (exit status 2) and a
// dialog that was cancelled ("the import was cancelled", exit status 1).
#pragma once

#include <string>

#include "WindowDriver.h"

class CHostWindowDriver : public platform::IWindowDriver {
public:
    // Records how the dialog ended, then lets the driver take it down.
    void DialogClosing(HWND hDlg, INT_PTR nResult) final
    {
        m_bCancelled = nResult == IDCANCEL;
        OnDialogClosing(hDlg, nResult);
    }
    // The last dialog ended with IDCANCEL.
    bool Cancelled() const { return m_bCancelled; }
    // Why a dialog could not be shown, as the words after the plug-in's name ("needs a
    // terminal ...", "cannot show its dialog: ..."); "" when every dialog could be shown.
    virtual std::string CannotShowReason() const { return {}; }

protected:
    virtual void OnDialogClosing(HWND /*hDlg*/, INT_PTR /*nResult*/) {}

private:
    bool m_bCancelled = false;
};
