#include "OutlookImporter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "AppProfile.h"
#include "Exception.h"
#include "OleDateTime.h"
#include "OutlookIdentity.h"
#include "OutlookImportDlg.h"

namespace {

using platform::COleVariant;

// Positions up to 32767 travel as the 16-bit index Outlook is used to; above that a 16-bit index
// would address another task, so they go as a 32-bit one.
COleVariant PositionIndex(long nPosition)
{
    if (nPosition <= 32767)
        return COleVariant(static_cast<short>(nPosition));
    return COleVariant(nPosition, VT_I4);
}

bool IsBadIndex(const platform::COleDispatchException& e) { return e.m_scError == DISP_E_BADINDEX; }

// The folder's positions by EntryID, read once when a listed position no longer holds its task.
class CPositionFinder {
public:
    explicit CPositionFinder(_Items& items) : m_items(items) {}

    // The position of the task with this EntryID now; 0 when it is gone.
    long Find(const std::string& sEntryID)
    {
        if (!m_bRead) {
            long n = m_items.GetCount();
            for (long i = 1; i <= n; ++i) {
                _TaskItem task(m_items.Item(PositionIndex(i)));
                m_mapPositions.emplace(task.GetEntryID(), i);
            }
            m_bRead = true;
        }
        auto it = m_mapPositions.find(sEntryID);
        return it == m_mapPositions.end() ? 0 : it->second;
    }
    // After a removal the positions are no longer those that were read.
    void Forget()
    {
        m_mapPositions.clear();
        m_bRead = false;
    }

private:
    _Items& m_items;
    std::unordered_map<std::string, long> m_mapPositions;
    bool m_bRead = false;
};

// Attaches the task at nPosition when it still is the one with sEntryID.
bool FetchIfSame(_Items& items, long nPosition, const std::string& sEntryID, _TaskItem& task)
{
    try {
        task.AttachDispatch(items.Item(PositionIndex(nPosition)));
    } catch (const platform::COleDispatchException& e) {
        // The folder shrank below the position.
        if (!IsBadIndex(e))
            throw;
        return false;
    }
    if (task.GetEntryID() == sEntryID)
        return true;
    task.ReleaseDispatch();
    return false;
}

// The task listed at nPosition: there if it still is, else wherever it went. 0 when gone.
long LocateTask(_Items& items, CPositionFinder& finder, long nPosition, const std::string& sEntryID, _TaskItem& task)
{
    if (FetchIfSame(items, nPosition, sEntryID, task))
        return nPosition;
    long nNow = finder.Find(sEntryID);
    if (nNow == 0 || !FetchIfSame(items, nNow, sEntryID, task))
        return 0;
    return nNow;
}

struct ImportedTask {
    long nPosition;
    std::string sEntryID;
    std::string sSubject;
};

// A date for the host's setters: 0 (not set) for none and for one that 32 bits cannot hold.
time32_t HostDate(DATE dDate)
{
    time32_t t = 0;
    return COutlookImporter::OleDateToTime(dDate, t) ? t : 0;
}

std::string ListOf(const std::vector<std::string>& subjects)
{
    std::string s;
    for (const std::string& sSubject : subjects)
        s += "\n    " + sSubject;
    return s;
}

}  // namespace

void COutlookImporter::Release() { delete this; }

const char* COutlookImporter::GetMenuText() const { return OUTLOOK_MENU_TEXT; }
const char* COutlookImporter::GetFileFilter() const { return OUTLOOK_FILE_FILTER; }
const char* COutlookImporter::GetDefaultExtension() const { return OUTLOOK_DEFAULT_EXTENSION; }

bool COutlookImporter::Import(const char* /*szSourcePath*/, ITaskTree* pDest)
try {
    COutlookImportDlg dlg({&COutlookImporter::FillTaskList, &COutlookImporter::ImportCheckedTasks});
    return dlg.DoImport(pDest) == 1;
} catch (...) {
    // Nothing may leave the library: what the dialog's own handling did not take (memory
    // running out while it is built or torn down) is a failed import.
    return false;
}

void COutlookImporter::FillTaskList(COutlookImportDlg& dlg)
{
    dlg.m_pOutlook = std::make_unique<_Application>();
    if (!dlg.m_pOutlook->CreateDispatch("Outlook.Application")) {
        // Outlook cannot be reached: an empty list, and no message.
        dlg.m_pOutlook.reset();
        return;
    }
    _NameSpace ns(dlg.m_pOutlook->GetNamespace("MAPI"));
    MAPIFolder folder(ns.GetDefaultFolder(OUTLOOK_FOLDER_TASKS));
    _Items items(folder.GetItems());
    long n = items.GetCount();
    for (long i = 1; i <= n; ++i) {
        _TaskItem task(items.Item(PositionIndex(i)));
        std::string sSubject = task.GetSubject();
        std::string sEntryID = task.GetEntryID();
        int nIndex = dlg.m_lstTasks.AddString(sSubject.c_str());
        if (nIndex >= 0) {
            dlg.m_lstTasks.SetItemData(nIndex, static_cast<DWORD_PTR>(i));
            dlg.m_lstTasks.SetCheck(nIndex, BST_CHECKED);
            dlg.m_mapEntryIDs[static_cast<int>(i)] = sEntryID;
        }
        task.ReleaseDispatch();
    }
    items.ReleaseDispatch();
    folder.ReleaseDispatch();
    ns.ReleaseDispatch();
}

void COutlookImporter::ImportCheckedTasks(COutlookImportDlg& dlg)
{
    // Without Outlook nothing was listed: nothing to import, no call into Outlook.
    if (!dlg.m_pOutlook) {
        platform::WriteProfileInt(OUTLOOK_PROFILE_SECTION, OUTLOOK_PROFILE_REMOVE, dlg.m_bRemoveOutlookTasks == 1);
        return;
    }
    platform::CCheckListBox& list = dlg.m_lstTasks;
    int nEntries = list.GetCount();
    // A listing that failed before it gave a task was shown once already; asking again would
    // meet the same failure, and nothing imported is no success.
    if (dlg.m_bListingFailed) {
        int nChecked = 0;
        for (int nEntry = 0; nEntry < nEntries; ++nEntry)
            nChecked += list.GetCheck(nEntry) == BST_CHECKED ? 1 : 0;
        if (nChecked == 0) {
            dlg.m_bImportFailed = true;
            return;
        }
    }
    ITaskTreeEx2* pTasks = dlg.m_pTaskTree;
    _NameSpace ns(dlg.m_pOutlook->GetNamespace("MAPI"));
    MAPIFolder folder(ns.GetDefaultFolder(OUTLOOK_FOLDER_TASKS));
    _Items items(folder.GetItems());
    CPositionFinder finder(items);

    std::vector<ImportedTask> imported;
    std::vector<std::string> gone;
    for (int nEntry = 0; nEntry < nEntries; ++nEntry) {
        if (list.GetCheck(nEntry) != BST_CHECKED)
            continue;
        long nPosition = static_cast<long>(list.GetItemData(nEntry));
        std::string sSubject;
        list.GetText(nEntry, sSubject);
        std::string sEntryID = dlg.ListedEntryID(static_cast<int>(nPosition));

        // The position counts only while it holds the task that was listed there.
        _TaskItem task;
        nPosition = LocateTask(items, finder, nPosition, sEntryID, task);
        if (nPosition == 0) {
            gone.push_back(sSubject);
            continue;
        }
        // The title is read again with the other fields, so the task imported (and removed) is
        // one state of the task, not the title of the listing with the body of now.
        const std::string sTitle = task.GetSubject();
        TaskHandle hTask = pTasks->NewTask(sTitle.c_str(), 0);
        if (hTask == 0)
            continue;  // the host took no task: nothing to set, and nothing to remove from Outlook
        imported.push_back({nPosition, sEntryID, sTitle});
        pTasks->SetTaskComments(hTask, task.GetBody().c_str());
        pTasks->SetTaskCategory(hTask, task.GetCategories().c_str());
        if (task.GetComplete()) {
            // A completed task is done; without a completion date (or one that 32 bits cannot
            // hold), since now, as Outlook fills it in when a task is marked complete.
            time32_t tDone = HostDate(task.GetDateCompleted());
            if (tDone == 0)
                tDone = static_cast<time32_t>(std::time(nullptr));
            pTasks->SetTaskDoneDate(hTask, tDone);
        }
        pTasks->SetTaskDueDate(hTask, HostDate(task.GetDueDate()));
        pTasks->SetTaskStartDate(hTask, HostDate(task.GetStartDate()));
        pTasks->SetTaskCreationDate(hTask, HostDate(task.GetCreationTime()));
        pTasks->SetTaskLastModified(hTask, HostDate(task.GetLastModificationTime()));
        pTasks->SetTaskExternalID(hTask, task.GetEntryID().c_str());
        pTasks->SetTaskAllocatedBy(hTask, task.GetDelegator().c_str());
        pTasks->SetTaskAllocatedTo(hTask, task.GetOwner().c_str());
        // Formed in 8 bits, the width of the host's priority.
        auto nPriority = static_cast<BYTE>(static_cast<unsigned long>(task.GetImportance()) * 5u);
        pTasks->SetTaskPriority(hTask, static_cast<signed char>(nPriority));
        task.ReleaseDispatch();
    }

    std::vector<std::string> notRemoved;
    if (dlg.m_bRemoveOutlookTasks == 1 && !imported.empty()) {
        // From the largest position down, so the positions still to go keep their tasks.
        std::sort(imported.begin(), imported.end(),
                  [](const ImportedTask& a, const ImportedTask& b) { return a.nPosition < b.nPosition; });
        finder.Forget();
        for (auto it = imported.rbegin(); it != imported.rend(); ++it) {
            // Only a task whose EntryID was just checked is removed.
            _TaskItem task;
            long nPosition = LocateTask(items, finder, it->nPosition, it->sEntryID, task);
            task.ReleaseDispatch();
            if (nPosition == 0) {
                notRemoved.push_back(it->sSubject);
                continue;
            }
            items.Remove(nPosition);
            finder.Forget();
        }
    }

    platform::WriteProfileInt(OUTLOOK_PROFILE_SECTION, OUTLOOK_PROFILE_REMOVE, dlg.m_bRemoveOutlookTasks == 1);
    imported.clear();
    items.ReleaseDispatch();
    folder.ReleaseDispatch();
    ns.ReleaseDispatch();

    std::string sMessage;
    if (!gone.empty())
        sMessage += "These tasks are no longer in Outlook and were not imported:" + ListOf(gone);
    if (!notRemoved.empty())
        sMessage +=
            std::string(sMessage.empty() ? "" : "\n\n") +
            "These tasks were imported but could no longer be found in Outlook to be removed:" + ListOf(notRemoved);
    if (!sMessage.empty())
        platform::AfxMessageBox(sMessage, MB_OK | MB_ICONINFORMATION);
}

time32_t COutlookImporter::OleDateToTime(DATE dDate)
{
    time32_t t = 0;
    return OleDateToTime(dDate, t) ? t : -1;
}

bool COutlookImporter::OleDateToTime(DATE dDate, time32_t& tTime)
{
    tTime = 0;
    if (!(dDate > 0.0) || dDate == OUTLOOK_DATE_NONE)
        return true;
    platform::COleDateTime date(dDate);
    platform::SYSTEMTIME st{};
    if (!date.GetAsSystemTime(st))
        return false;
    std::tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    t.tm_yday = 0;
    // The runtime decides whether daylight saving time applies, so the result is the instant the
    // local wall-clock time names.
    t.tm_isdst = -1;
    // mktime answers -1 both for a failure and for the last second of 1969; a failure leaves the
    // weekday as it was.
    t.tm_wday = -1;
    const std::time_t tResult = std::mktime(&t);
    if (t.tm_wday < 0 || tResult < INT32_MIN || tResult > INT32_MAX)
        return false;
    tTime = static_cast<time32_t>(tResult);
    return true;
}
