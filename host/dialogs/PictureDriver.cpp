/*
 * Saves the first dialog as a PNG when it opens, then answers the request for input with Cancel. A
 * failed picture is kept as text instead of stopping the run, and either outcome blocks a second
 * attempt.
 */
#include "PictureDriver.h"

#include "HostError.h"
#include "OkAtOnceDriver.h"
#include "PngWriter.h"

void WriteDialogPicture(HWND hDlg, const std::string& sPath)
{
    platform::WindowSurface raster;
    // Painting comes first, since the raster is read as the paint left it.
    if (!platform::PaintDialog(hDlg) || !platform::GetDialogRaster(hDlg, &raster))
        throw CHostError("cannot paint the dialog for " + sPath);
    WritePngFile(sPath, raster.pBits, raster.nWidth, raster.nHeight, raster.nStride);
}

void CPictureDriver::DialogOpened(HWND hDlg)
{
    // Only the first dialog is pictured; any later one is just cancelled.
    if (m_bWritten || !m_sError.empty())
        return;
    try {
        WriteDialogPicture(hDlg, m_sPath);
        m_bWritten = true;
    } catch (const CHostError& e) {
        // Not thrown further, so NextInput can still cancel the dialog.
        m_sError = e.what();
    }
}

bool CPictureDriver::NextInput(HWND hDlg)
{
    if (m_hCancelled == hDlg)
        return false;
    m_hCancelled = hDlg;
    return platform::ClickDialogButton(hDlg, IDCANCEL);
}

int CPictureDriver::ShowMessageBox(HWND /*hWndOwner*/, const std::string& sText, const std::string& sCaption,
                                   UINT /*uType*/)
{
    WriteMessageBox(m_err, sText, sCaption);
    return IDOK;
}
