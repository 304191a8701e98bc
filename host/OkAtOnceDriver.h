// The host's window driver until there is a terminal or window one: every dialog is answered
// with OK as soon as it is open (and cancelled if OK does not close it); message boxes are
// written to the error stream (later lines indented) and answered with OK.
#pragma once

#include <ostream>

#include "WindowDriver.h"

class COkAtOnceDriver : public platform::IWindowDriver {
public:
    explicit COkAtOnceDriver(std::ostream& err) : m_err(err) {}

    void DialogOpened(HWND hDlg) override;
    bool NextInput(HWND hDlg) override;
    int ShowMessageBox(HWND hWndOwner, const std::string& sText, const std::string& sCaption, UINT uType) override;

private:
    std::ostream& m_err;
    HWND m_hPressed = nullptr;
};
