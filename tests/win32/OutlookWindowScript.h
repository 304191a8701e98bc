// Driving the selection dialog from inside the test program on the real dialog manager: a thread
// timer, dispatched by the dialog's own modal loop, runs a script on the dialog once it is shown
// and closes every message box, keeping its text. Windows are passed as plain pointers so that
// the suites need not see the system's headers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

using Window = void*;

struct ScriptResult {
    bool bDialogShown = false;
    // The texts of the message boxes, in the order they came.
    std::vector<std::string> messages;
    // The list as the script found it: entry texts and check states.
    std::vector<std::string> listed;
    std::vector<int> checks;
    bool bOptionShown = false;
};

// Runs fnRun (the Import) while the timer plays fnScript on the dialog; a dialog that the script
// leaves open is cancelled after a few seconds.
ScriptResult RunDialogScript(const std::function<void()>& fnRun, const std::function<void(Window hDlg)>& fnScript);

// What a user does, through the real controls.
void ClickButton(Window hDlg, int nID);
void ToggleEntry(Window hDlg, int nListID, int nIndex);  // caret to the entry, then the space bar
void PressKey(Window hDlg, unsigned nVirtualKey);        // posted to the focused control
void CloseBox(Window hDlg);                              // the close box (SC_CLOSE)
int FocusedControlID();

// Values of the registered server's class key (the store, the call log, a call to fail);
// an empty value deletes it. False when the server is not registered.
bool SetServerValue(const char* szName, const std::string& sValue);

// The bytes of dialog resource nID of the library szName beside the test program; empty when
// there is none.
std::vector<std::uint8_t> LoadDialogResource(const char* szName, int nID);

// The runtime's time zone for mktime, in its own TZ syntax ("UTC0", "CET-1CEST").
void SetRuntimeTimeZone(const char* szZone);

}  // namespace wintest
