// The stand-in "Outlook.Application" automation server over a task store: _Application,
// _NameSpace, MAPIFolder, _Items and _TaskItem with exactly the members the importer calls, by
// DISPID, invocation kind and argument type. A wrong DISPID or kind is refused with
// DISP_E_MEMBERNOTFOUND, a wrong argument count with DISP_E_BADPARAMCOUNT, a wrong argument type
// with DISP_E_TYPEMISMATCH, named arguments with DISP_E_NONAMEDARGS; failures of the object model
// (an index out of range, a store that cannot answer) come as DISP_E_EXCEPTION with a code and a
// description. Every call is written to the call log, one line each:
//   Application.GetNamespace(VT_BSTR "MAPI")    NameSpace.GetDefaultFolder(VT_I4 13)
//   Folder.Items    Items.Count    Items.Item(VT_I2 2)    Task(2).Subject    Items.Remove(VT_I4 2)
// and the release of each object as "~Items", "~Task(2)" ... ("Task(n)" is the task fetched at
// position n). A refused call ends its line with " -> 0x80020003". Any call can be made to fail.
//
// Items.Remove takes the task out of its collection at once, as Outlook does, but the store only
// records it: the removals of a run reach the store when the host commits them, once what it
// imported is safely written, and are dropped when it cancels. Until then a fresh listing does
// not show the recorded tasks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Dispatch.h"
#include "TaskStore.h"

namespace outlookserver {

// What a commit did: the subjects removed, and those kept with the reason (UTF-8).
struct CRemovalOutcome {
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> kept;
};

class COutlookServerState {
public:
    explicit COutlookServerState(std::unique_ptr<ITaskStore> pStore, std::string sSource = {})
        : m_pStore(std::move(pStore)), m_sSource(std::move(sSource))
    {}

    ITaskStore& Store() { return *m_pStore; }
    // The source the store was opened for, as given.
    const std::string& Source() const { return m_sSource; }

    // The store's tasks less those recorded for removal.
    std::vector<StoredTask> ListTasks();
    // Items.Remove: the task goes at the next commit.
    void RecordRemoval(const StoredTask& task) { m_pending.push_back(task); }
    const std::vector<StoredTask>& PendingRemovals() const { return m_pending; }
    // Hands the recorded removals to the store, all at once; nothing is recorded afterwards.
    CRemovalOutcome CommitRemovals();
    void CancelRemovals() { m_pending.clear(); }

    // The store's tasks: the listing kept from the last fetch while the store says it still
    // stands, else read afresh (ListTasks leaves out those recorded for removal). So the
    // dialog's listing and its import make one request of a server, and a failure is met once. The first listing that holds data the object model
    // cannot carry is told to the warning sink, naming the tasks.
    std::vector<StoredTask> Listing();
    // Where warnings go: by default standard error, as "PROGRAM: warning: ...".
    void SetWarningSink(std::function<void(const std::string&)> sink) { m_warn = std::move(sink); }

    const std::vector<std::string>& Log() const { return m_log; }
    std::string LogText() const;
    void ClearLog() { m_log.clear(); }

    // The nOccurrence-th call (1 = the next) whose log line is sCall raises an automation
    // exception with hr and sDescription (a default text when empty).
    void FailCall(const std::string& sCall, HRESULT hr, int nOccurrence = 1, const std::string& sDescription = {});

    // Objects handed out and not released yet.
    int LiveObjects() const { return m_nLive; }

    // For the objects.
    void Record(std::string sLine)
    {
        if (m_bRecording)
            m_log.push_back(std::move(sLine));
    }
    // Off for a server in real use, whose log would only grow: a call per task property.
    void SetRecording(bool bRecording) { m_bRecording = bRecording; }
    bool TakeFailure(const std::string& sCall, HRESULT& hr, std::string& sDescription);
    void ObjectCreated() { ++m_nLive; }
    void ObjectDestroyed() { --m_nLive; }

private:
    struct Failure {
        std::string sCall;
        HRESULT hr;
        int nRemaining;
        std::string sDescription;
    };
    std::unique_ptr<ITaskStore> m_pStore;
    std::string m_sSource;
    std::vector<StoredTask> m_pending;
    std::vector<std::string> m_log;
    std::vector<Failure> m_failures;
    int m_nLive = 0;
    std::optional<std::vector<StoredTask>> m_listing;
    std::set<std::string> m_warnedTasks;  // by EntryID
    std::function<void(const std::string&)> m_warn;
    bool m_bRecording = true;
};

// A new application object (one reference) over the state.
platform::IDispatch* CreateOutlookApplication(std::shared_ptr<COutlookServerState> pState);

inline constexpr char OUTLOOK_PROGID[] = "Outlook.Application";

}  // namespace outlookserver
