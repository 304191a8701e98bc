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
    // Outlook's "no date"), -1 for what 32 bits cannot hold.
    static time32_t OleDateToTime(DATE dDate);
};
