#pragma once

#include <ctime>

#include "TaskConverter.h"
#include "Variant.h"

class COutlookImportDlg;

class COutlookImporter : public ITaskImporter {
public:
    COutlookImporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    // Takes its tasks from Outlook through the selection dialog; the path is ignored. True when
    // the dialog ended with OK and the import step completed.
    bool Import(const char* szSourcePath, ITaskTree* pDest) override;

    virtual ~COutlookImporter() = default;

    // When the dialog opens: creates the application object and lists every task of the task
    // folder as a checked entry (its subject; item data its position; its EntryID kept).
    static void FillTaskList(COutlookImportDlg& dlg);
    // On OK: creates a host task per checked entry, in the list's order, removes them from
    // Outlook when the option is set, and stores the option.
    static void ImportCheckedTasks(COutlookImportDlg& dlg);
    // An automation date (local time) as seconds since 1970: 0 for none (not above 0.0, or
    // Outlook's "no date"), -1 for what 32 bits cannot hold. Dates from December 1901 to 1970
    // give negative counts where the runtime's mktime takes them (it does on this platform;
    // a runtime whose mktime refuses them gives -1 there too).
    static time32_t OleDateToTime(DATE dDate);
    // The same, false (tTime 0) for a date that 32 bits cannot hold, so that such a date is
    // never taken for the second before 1970.
    static bool OleDateToTime(DATE dDate, time32_t& tTime);
};
