// The window driver of --picture: paints each dialog into its raster as it opens, writes that
// as a PNG file, then cancels it, so the plug-in imports (and removes) nothing. Message boxes go
// to the error stream as with the OK-at-once driver.
#pragma once

#include <ostream>
#include <string>

#include "HostWindowDriver.h"

class CPictureDriver : public CHostWindowDriver {
public:
    CPictureDriver(std::string sPath, std::ostream& err) : m_sPath(std::move(sPath)), m_err(err) {}

    void DialogOpened(HWND hDlg) override;
    bool NextInput(HWND hDlg) override;
    int ShowMessageBox(HWND hWndOwner, const std::string& sText, const std::string& sCaption, UINT uType) override;

    // The picture was written.
    bool Written() const { return m_bWritten; }
    // Why it was not; empty when it was, or when no dialog opened.
    const std::string& Error() const { return m_sError; }

private:
    std::string m_sPath;
    std::ostream& m_err;
    bool m_bWritten = false;
    std::string m_sError;
    HWND m_hCancelled = nullptr;
};

// Writes the dialog as it stands now to a PNG file; throws CHostError when it cannot.
void WriteDialogPicture(HWND hDlg, const std::string& sPath);
