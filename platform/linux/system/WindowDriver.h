// What the modal dialogs meet instead of a user: a window driver, installed by the host (or a
// test), sees each dialog as it opens, feeds its input and shows message boxes. A driver can
// look at a dialog as it is (DescribeDialog) and act on it with the input functions below, which
// turn each action into the window messages a user's action would send, so that the dialog's
// own handlers run exactly as they would on the home platform.
#pragma once

#include <string>
#include <vector>

#include "SystemApi.h"
#include "WindowSystem.h"

namespace platform {

class IWindowDriver {
public:
    virtual ~IWindowDriver() = default;
    // The dialog has been initialised and is shown.
    virtual void DialogOpened(HWND hDlg) = 0;
    // The modal loop wants the next input: act on the dialog (or not) and return true, or return
    // false when there is no more input. Without input the dialog is closed as with its close
    // box, and cancelled if it stays open, so a modal loop never waits forever.
    virtual bool NextInput(HWND hDlg) = 0;
    // The modal loop has ended with nResult; the dialog is about to be destroyed.
    virtual void DialogClosing(HWND /*hDlg*/, INT_PTR /*nResult*/) {}
    // A message box: show it and answer with the button chosen (IDOK, IDCANCEL).
    virtual int ShowMessageBox(HWND hWndOwner, const std::string& sText, const std::string& sCaption, UINT uType) = 0;
};

// The driver the dialogs of the process run on; null (the default) lets no dialog open.
TASKCONV_SYSTEM_API void SetWindowDriver(IWindowDriver* pDriver);
TASKCONV_SYSTEM_API IWindowDriver* GetWindowDriver();

// A dialog as a driver sees it: the template's parts and the live state of its controls.
// Texts are in the system code page; rectangles in dialog units (as the template gives them)
// and in pixels (mapped with the dialog's base units).
struct ListEntryState {
    std::string sText;
    bool bHasCheck = false;
    int nCheck = 0;
    bool bEnabled = true;
    bool bSelected = false;
};

struct ControlState {
    HWND hWnd = nullptr;
    int nID = 0;
    std::string sClass;
    std::string sText;
    DWORD dwStyle = 0;
    RECT rcDialogUnits{};
    RECT rcPixels{};
    bool bEnabled = true;
    bool bVisible = true;
    bool bFocused = false;
    // Check boxes: BM_GETCHECK; -1 for other controls.
    int nCheck = -1;
    // List boxes.
    std::vector<ListEntryState> entries;
    int nCurSel = -1;
    int nCaret = -1;
    int nTopIndex = 0;
    int nItemHeight = 0;
};

struct DialogState {
    HWND hWnd = nullptr;
    std::string sCaption;
    std::string sFontFace;
    WORD wPointSize = 0;
    DWORD dwStyle = 0;
    RECT rcDialogUnits{};
    RECT rcPixels{};
    SIZE baseUnits{};
    std::vector<ControlState> controls;
    // Id of the control that has the focus; 0 when none of them has it.
    int nFocusID = 0;

    // Null when there is no control of that id.
    const ControlState* Control(int nID) const
    {
        for (const ControlState& c : controls)
            if (c.nID == nID)
                return &c;
        return nullptr;
    }
};

TASKCONV_SYSTEM_API DialogState DescribeDialog(HWND hDlg);

// Input. Each returns false when the control is missing, disabled or of another kind.
// A click on a button (push button: WM_COMMAND BN_CLICKED to the dialog; check box: toggles).
TASKCONV_SYSTEM_API bool ClickDialogButton(HWND hDlg, int nID);
// Focus on the list, the entry selected (LBN_SELCHANGE), then the space bar, which a check list
// takes to toggle the entry's check.
TASKCONV_SYSTEM_API bool ToggleListEntryCheck(HWND hDlg, int nListID, int nIndex);
// Focus on the list and the entry selected (LBN_SELCHANGE).
TASKCONV_SYSTEM_API bool SelectListEntry(HWND hDlg, int nListID, int nIndex);
// The list's scroll bar (WM_VSCROLL with an SB_ request; nPos for SB_THUMBTRACK and
// SB_THUMBPOSITION): what is shown moves, the caret and the selection stay.
TASKCONV_SYSTEM_API bool ScrollList(HWND hDlg, int nListID, int nRequest, int nPos = 0);
// The mouse wheel over the list (WM_MOUSEWHEEL, nDelta in WHEEL_DELTA notches, positive up).
TASKCONV_SYSTEM_API bool TurnListWheel(HWND hDlg, int nListID, int nDelta);
// A key as the dialog manager takes it: Escape cancels, Enter presses the default button, Tab
// moves the focus, the space bar clicks a focused button; other keys go to the focused control.
TASKCONV_SYSTEM_API void PressDialogKey(HWND hDlg, UINT nVirtualKey);
// The close box of the caption (WM_SYSCOMMAND SC_CLOSE).
TASKCONV_SYSTEM_API void PressCloseBox(HWND hDlg);

}  // namespace platform
