// The host's window driver until there is a terminal or window one: every dialog is answered
// with OK as soon as it is open (and cancelled if OK does not close it); message boxes are
// written to the error stream (later lines indented) and answered with OK.
#pragma once

#include <ostream>
#include <string>

#include "HostWindowDriver.h"

class COkAtOnceDriver : public CHostWindowDriver {
public:
    explicit COkAtOnceDriver(std::ostream& err) : m_err(err) {}

    void DialogOpened(HWND hDlg) override;
    bool NextInput(HWND hDlg) override;
    int ShowMessageBox(HWND hWndOwner, const std::string& sText, const std::string& sCaption, UINT uType) override;

private:
    std::ostream& m_err;
    HWND m_hPressed = nullptr;
};

// A message box as the drivers without a screen show it: "taskhost: CAPTION: TEXT" on the error
// stream, later lines of the text indented, converted from the system code page to UTF-8.
void WriteMessageBox(std::ostream& err, const std::string& sText, const std::string& sCaption);
