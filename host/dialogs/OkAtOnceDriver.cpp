/*
 * Answers every dialog and message box without a person. The window last pressed is remembered, so
 * a dialog gets one OK and its next request for input is told there is none.
 */
#include "OkAtOnceDriver.h"

#include "CodePage.h"
#include "TerminalText.h"

// Forgets the last press, so a new dialog whose handle equals an earlier one still gets its OK.
void COkAtOnceDriver::DialogOpened(HWND /*hDlg*/) { m_hPressed = nullptr; }

bool COkAtOnceDriver::NextInput(HWND hDlg)
{
    if (m_hPressed == hDlg)
        return false;
    m_hPressed = hDlg;
    return platform::ClickDialogButton(hDlg, IDOK);
}

int COkAtOnceDriver::ShowMessageBox(HWND /*hWndOwner*/, const std::string& sText, const std::string& sCaption,
                                    UINT /*uType*/)
{
    WriteMessageBox(m_err, sText, sCaption);
    return IDOK;
}

void WriteMessageBox(std::ostream& err, const std::string& sText, const std::string& sCaption)
{
    // The text is the plug-in's, in the system code page; the terminal speaks UTF-8.
    std::string sShown;
    // "a\nb" comes out with b on its own line behind two spaces.
    for (char c : EscapeForTerminal(platform::AnsiToUtf8(sText), true))
        sShown += c == '\n' ? std::string("\n  ") : std::string(1, c);
    err << "taskhost: " << EscapeForTerminal(platform::AnsiToUtf8(sCaption)) << ": " << sShown << "\n";
}
