/*
 * Holds the import dialog's layout as constant tables and hands them to the framework. The
 * resource list points to the template, which points to the control table; the registration object
 * passes that list on when it is constructed and withdraws the module when it is destroyed.
 */
#include "OutlookResources.h"

namespace {

using platform::DialogItemTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The order is the tab order, and the label stands directly before the list so that its mnemonic,
// Alt+S, leads there. LBS_SORT means an entry's index is not its Outlook position, which is why
// the item data carries that.
const DialogItemTemplate kControls[] = {
    {IDOK, "button", "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 137, 166, 50, 14},
    {IDCANCEL, "button", "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 193, 166, 50, 14},
    {IDC_STATIC, "static", "&Select tasks to import", kChild | SS_LEFT | WS_GROUP, 7, 7, 236, 8},
    {IDC_TASKLIST, "listbox", "",
     kChild | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
         WS_BORDER | WS_TABSTOP,
     7, 18, 236, 122},
    {IDC_REMOVEOUTLOOKTASKS, "button", "&Remove tasks from Outlook after importing",
     kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 7, 144, 149, 10},
    {IDC_STATIC, "static", "", kChild | SS_ETCHEDHORZ, 7, 159, 236, 1},
};

const platform::DialogResource kDialogs[] = {{IDD_OUTLOOKIMPORT_DIALOG, &g_outlookImportDialog}};

}  // namespace

const platform::DialogTemplate g_outlookImportDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    250,
    187,
    "Import Tasks from Outlook",
    "MS Sans Serif",
    8,
    kControls,
    sizeof kControls / sizeof kControls[0],
    IDD_OUTLOOKIMPORT_DIALOG,
};

COutlookModuleRegistration::COutlookModuleRegistration()
{
    if (platform::AfxInitExtensionModule(m_module, "outlooktasks", kDialogs, sizeof kDialogs / sizeof kDialogs[0]))
        m_pLibrary = new platform::CDynLinkLibrary(m_module);
}

COutlookModuleRegistration::~COutlookModuleRegistration()
{
    // Undone in reverse order: the library object was built on the module. After a failed
    // initialisation the pointer is null and the delete does nothing.
    delete m_pLibrary;
    platform::AfxTermExtensionModule(m_module);
}
