// The modal dialog in which the user chooses the Outlook tasks to import and whether to remove
// them from Outlook afterwards. Its handlers run the importer's two steps: the listing when it
// opens, the import when OK is pressed. The importer owns the dialog and hands it the steps, so
// the dialog knows nothing of the importer.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Dialog.h"
#include "OutlookAutomation.h"
#include "ThemedCheckListBox.h"
#include "TaskTree.h"

// The option's place in the host's profile.
inline constexpr char OUTLOOK_PROFILE_SECTION[] = "Importers\\Outlook";
inline constexpr char OUTLOOK_PROFILE_REMOVE[] = "RemoveOutlookTasks";

class COutlookImportDlg;

// The two steps the dialog's handlers run: the listing when it opens, the import on OK.
struct OutlookImportSteps {
    void (*pfnFillTaskList)(COutlookImportDlg& dlg);
    void (*pfnImportCheckedTasks)(COutlookImportDlg& dlg);
};

class COutlookImportDlg : public platform::CDialog {
public:
    // Reads the remove option from the profile.
    explicit COutlookImportDlg(const OutlookImportSteps& steps);
    ~COutlookImportDlg() override;

    // 0 without ITaskTreeEx2 (nothing shown); else runs the dialog: 1 when it ended with OK and
    // the import step completed, 0 otherwise.
    int DoImport(ITaskTree* pTasks);

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    friend class COutlookImporter;

    // The EntryID read when position nPosition was listed; "" if none was.
    std::string ListedEntryID(int nPosition) const;

    OutlookImportSteps m_steps;
    int m_bRemoveOutlookTasks = 0;
    CThemedCheckListBox m_lstTasks;
    ITaskTreeEx2* m_pTaskTree = nullptr;
    std::unique_ptr<_Application> m_pOutlook;
    // The EntryID of each listed position, so the import can tell whether the folder changed.
    std::map<int, std::string> m_mapEntryIDs;
    // The import step ended with an error.
    bool m_bImportFailed = false;
    // The listing ended with an error, which was shown then.
    bool m_bListingFailed = false;
};
