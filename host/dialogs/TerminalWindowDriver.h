// The plug-ins' dialogs in a terminal (ncurses): a person reads the dialog as the window system
// describes it and acts on it with the keyboard, each key turned into the input a user of the
// home platform would give (the dialog manager's keys, a click, a list selection), so the
// plug-in's handlers run as they do under any other driver. Message boxes appear as terminal
// message boxes.
//
// The screen is drawn on the controlling terminal (/dev/tty), never on standard output, so a
// task list written there is not mixed with it; the screen opens when the first dialog or
// message box needs it and ends when the dialog closes (or EndScreen is called), before the
// host writes anything.
//
// Keys: arrows, Page Up/Down, Home and End move in the list; Space toggles; Tab and Shift-Tab
// move between controls; Alt+letter (or the letter alone outside the list) is a mnemonic;
// Enter presses the default button (or the focused one); Escape and Ctrl-C cancel.
#pragma once

#include <memory>
#include <string>

#include "HostWindowDriver.h"

class CTerminalWindowDriver : public CHostWindowDriver {
public:
    // True when standard input is a terminal and the controlling terminal can be opened.
    static bool Available();

    CTerminalWindowDriver();
    ~CTerminalWindowDriver() override;
    CTerminalWindowDriver(const CTerminalWindowDriver&) = delete;
    CTerminalWindowDriver& operator=(const CTerminalWindowDriver&) = delete;

    // Ends the screen if it is open, giving the terminal back as it was.
    void EndScreen();
    // Why the screen could not be opened ("" when it could or was never needed); a dialog that
    // could not be shown was cancelled.
    const std::string& ScreenError() const { return m_sScreenError; }
    std::string CannotShowReason() const override
    {
        return m_sScreenError.empty() ? std::string() : "cannot show its dialog: " + m_sScreenError;
    }

    void DialogOpened(HWND hDlg) override;
    bool NextInput(HWND hDlg) override;
    void OnDialogClosing(HWND hDlg, INT_PTR nResult) override;
    int ShowMessageBox(HWND hWndOwner, const std::string& sText, const std::string& sCaption, UINT uType) override;

private:
    struct Screen;
    bool OpenScreen();

    std::unique_ptr<Screen> m_pScreen;
    std::string m_sScreenError;
    HWND m_hDialog = nullptr;
};
