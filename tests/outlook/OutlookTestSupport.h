// The Outlook importer under test: the stand-in server over an in-memory folder registered
// in-process, a scripted window driver, an in-memory profile and the recording task tree.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "MemoryTaskStore.h"
#include "OutlookImporter.h"
#include "OutlookResources.h"
#include "OutlookServer.h"
#include "RecordingTaskTree.h"
#include "ScriptedWindowDriver.h"

namespace outlooktest {

using outlookserver::COutlookServerState;
using outlookserver::StoredTask;

inline StoredTask MakeTask(const std::string& sEntryID, const std::string& sSubject)
{
    StoredTask task;
    task.sEntryID = sEntryID;
    task.sSubject = sSubject;
    return task;
}

class OutlookFixture : public ::testing::Test {
protected:
    OutlookFixture()
    {
        auto pStore = std::make_unique<outlookserver::CMemoryTaskStore>();
        m_pStore = pStore.get();
        m_pState = std::make_shared<COutlookServerState>(std::move(pStore));
        platform::SetAppProfileStorage(&m_profile);
    }
    ~OutlookFixture() override
    {
        Unregister();
        platform::SetAppProfileStorage(nullptr);
    }

    void Register()
    {
        std::shared_ptr<COutlookServerState> pState = m_pState;
        m_dwCookie = platform::RegisterAutomationServer(outlookserver::OUTLOOK_PROGID,
                                                        [pState](const char*, platform::IDispatch** pp) {
                                                            *pp = outlookserver::CreateOutlookApplication(pState);
                                                            return S_OK;
                                                        });
    }
    void Unregister()
    {
        if (m_dwCookie)
            platform::RevokeAutomationServer(m_dwCookie);
        m_dwCookie = 0;
    }

    void SetUp() override { Register(); }

    std::vector<StoredTask>& Folder() { return m_pStore->Tasks(); }
    void AddTasks(std::initializer_list<std::pair<const char*, const char*>> tasks)
    {
        for (const auto& t : tasks)
            Folder().push_back(MakeTask(t.first, t.second));
    }

    // Runs one Import with the driver's script; then, as the host does once it has written the
    // imported tasks, commits the removals the server recorded, or cancels them after a failure.
    bool Import()
    {
        platform::CScopedWindowDriver scoped(&m_driver);
        COutlookImporter importer;
        const bool bImported = importer.Import("ignored", &m_tree);
        if (bImported)
            m_pState->CommitRemovals();
        else
            m_pState->CancelRemovals();
        return bImported;
    }

    int StoredOption(int nDefault = -1)
    {
        int n = nDefault;
        m_profile.ReadInt("Importers\\Outlook", "RemoveOutlookTasks", n);
        return n;
    }
    // The subjects left in the folder.
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> s;
        for (const StoredTask& t : Folder())
            s.push_back(t.sSubject);
        return s;
    }
    // The server's log without the releases.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const std::string& s : m_pState->Log())
            if (s[0] != '~')
                calls.push_back(s);
        return calls;
    }
    // Titles of the host tasks in creation order.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (TaskHandle h : m_tree.AllTasks())
            titles.push_back(m_tree.Task(h).title.value_or("?"));
        return titles;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> s;
        for (const auto& m : m_driver.MessageBoxes())
            s.push_back(m.sText);
        return s;
    }

    COutlookModuleRegistration m_registration;
    outlookserver::CMemoryTaskStore* m_pStore = nullptr;
    std::shared_ptr<COutlookServerState> m_pState;
    platform::CMemoryProfileStorage m_profile;
    platform::CScriptedWindowDriver m_driver;
    CRecordingTaskTree m_tree;
    DWORD m_dwCookie = 0;
};

}  // namespace outlooktest
