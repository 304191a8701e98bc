// The Outlook importer on its home platform: the dialog from its compiled resource on the real
// dialog manager, driven through its controls, automation through the system's COM against
// outlookserver.dll (registered in the prefix with regsvr32 by scripts/test-windows.sh) over a
// JSON folder file, the server's call log read from the file it appends to, and the message box
// the system shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "OutlookImporter.h"
#include "OutlookResources.h"
#include "OutlookWindowScript.h"
#include "RecordingTaskTree.h"
#include "ThemeData.h"
#include "ThemedCheckListBox.h"
#include "TestPaths.h"

namespace {

using wintest::Window;

constexpr int kOK = 1, kCancel = 2, kList = 2000, kRemoveOption = 2002;

// Three tasks in Outlook's order; the list shows them sorted by subject.
const char kFolder[] = R"({"tasks": [
  {"entryId": "E1", "subject": "Write the agenda", "body": "Two pages", "categories": "Work, Urgent",
   "owner": "Ann", "delegator": "Bob", "importance": 2, "complete": true,
   "dateCompleted": "2024-01-15T12:00:00", "dueDate": "2024-01-16", "startDate": "2024-01-10",
   "creationTime": "2024-01-01T08:30:00", "lastModificationTime": "2024-01-15T12:00:00"},
  {"entryId": "E2", "subject": "Book the venue", "importance": 0},
  {"entryId": "E3", "subject": "Call the printer"}
]})";

class OutlookOnWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!wintest::SetServerValue("FailCall", ""))
            GTEST_SKIP() << "outlookserver.dll is not registered for \"Outlook.Application\" (regsvr32)";
        m_sFolder = m_dir.File("folder.json");
        m_sLog = m_dir.File("calls.log");
        ASSERT_TRUE(wintest::SetServerValue("TaskStore", m_sFolder));
        ASSERT_TRUE(wintest::SetServerValue("CallLog", m_sLog));
        testpaths::WriteFile(m_sFolder, kFolder);
        wintest::SetRuntimeTimeZone("UTC0");
        platform::SetAppProfileStorage(&m_profile);
    }
    void TearDown() override
    {
        // What a run held back goes, and the folder file's lock with it.
        platform::CancelAutomationChanges("Outlook.Application");
        platform::SetAppProfileStorage(nullptr);
        wintest::SetServerValue("TaskStore", "");
        wintest::SetServerValue("CallLog", "");
        wintest::SetServerValue("FailCall", "");
    }

    // One Import with the script played on its dialog.
    wintest::ScriptResult Import(const std::function<void(Window)>& fnScript)
    {
        return wintest::RunDialogScript(
            [&] {
                COutlookImporter importer;
                m_bImported = importer.Import("ignored", &m_tree);
            },
            fnScript);
    }

    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (TaskHandle h : m_tree.AllTasks())
            titles.push_back(m_tree.Task(h).title.value_or("?"));
        return titles;
    }
    // The server's calls in order, without the releases.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        std::ifstream in(m_sLog);
        for (std::string s; std::getline(in, s);)
            if (!s.empty() && s[0] != '~')
                calls.push_back(s);
        return calls;
    }
    // What the host does once it has written the imported tasks.
    platform::AutomationChangeReport CommitRemovals()
    {
        platform::AutomationChangeReport report;
        EXPECT_EQ(platform::CommitAutomationChanges("Outlook.Application", report), S_OK);
        for (const auto& [sTask, sWhy] : report.notDone)
            ADD_FAILURE() << sTask << " stayed: " << sWhy;
        return report;
    }
    int StoredOption()
    {
        int n = -1;
        m_profile.ReadInt("Importers\\Outlook", "RemoveOutlookTasks", n);
        return n;
    }

    COutlookModuleRegistration m_registration;
    testpaths::ScratchDir m_dir;
    std::string m_sFolder, m_sLog;
    platform::CMemoryProfileStorage m_profile;
    CRecordingTaskTree m_tree;
    bool m_bImported = false;
};

TEST_F(OutlookOnWindows, ListsEveryTaskCheckedAndImportsTheCheckedOnesInTheListsOrder)
{
    wintest::ScriptResult r = Import([](Window hDlg) {
        wintest::ToggleEntry(hDlg, kList, 1);  // "Call the printer" stays in Outlook
        wintest::ClickButton(hDlg, kOK);
    });
    ASSERT_TRUE(r.bDialogShown);
    EXPECT_EQ(r.listed, (std::vector<std::string>{"Book the venue", "Call the printer", "Write the agenda"}));
    EXPECT_EQ(r.checks, (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(r.bOptionShown);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(m_bImported);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Book the venue", "Write the agenda"}));

    const RecordedTask& agenda = m_tree.Task(m_tree.AllTasks().at(1));
    EXPECT_EQ(agenda.comments, "Two pages");
    EXPECT_EQ(agenda.category, "Work, Urgent");
    EXPECT_EQ(agenda.externalId, "E1");
    EXPECT_EQ(agenda.allocatedBy, "Bob");
    EXPECT_EQ(agenda.allocatedTo, (std::vector<std::string>{"Ann"}));
    EXPECT_EQ(agenda.priority, 10);
    EXPECT_EQ(agenda.doneDate, 1705320000);  // 15 January 2024, 12:00 UTC
    EXPECT_EQ(agenda.dueDate, 1705363200);
    EXPECT_EQ(m_tree.Task(m_tree.AllTasks().at(0)).priority, 0);
    EXPECT_EQ(StoredOption(), 0);

    // The object model as the importer walks it: listing, then the import in the list's order.
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(calls[0], "Application.GetNamespace(VT_BSTR \"MAPI\")");
    EXPECT_EQ(calls[1], "NameSpace.GetDefaultFolder(VT_I4 13)");
    EXPECT_EQ(calls[2], "Folder.Items");
    EXPECT_EQ(calls[3], "Items.Count");
    EXPECT_EQ(calls[4], "Items.Item(VT_I2 1)");
    auto itImport = std::find(calls.begin() + 1, calls.end(), "Application.GetNamespace(VT_BSTR \"MAPI\")");
    ASSERT_NE(itImport, calls.end());
    EXPECT_NE(std::find(itImport, calls.end(), "Items.Item(VT_I2 2)"), calls.end());
    EXPECT_EQ(std::find(itImport, calls.end(), "Items.Item(VT_I2 3)"), calls.end()) << "the unchecked task";
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("Items.Remove", 0) == 0; }),
              0);
}

TEST_F(OutlookOnWindows, TheRemoveOptionRemovesExactlyTheImportedTasksFromTheBackAndIsStored)
{
    wintest::ScriptResult r = Import([](Window hDlg) {
        wintest::ToggleEntry(hDlg, kList, 0);  // "Book the venue" stays
        wintest::ClickButton(hDlg, kRemoveOption);
        wintest::ClickButton(hDlg, kOK);
    });
    ASSERT_TRUE(r.bDialogShown);
    EXPECT_TRUE(m_bImported);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Call the printer", "Write the agenda"}));
    std::vector<std::string> removals;
    for (const std::string& s : Calls())
        if (s.rfind("Items.Remove", 0) == 0)
            removals.push_back(s);
    EXPECT_EQ(removals, (std::vector<std::string>{"Items.Remove(VT_I4 3)", "Items.Remove(VT_I4 1)"}));
    // The server holds the removals back until the host, its tasks written, commits them.
    EXPECT_NE(testpaths::ReadFile(m_sFolder).find("\"E3\""), std::string::npos);
    platform::AutomationChangeReport report = CommitRemovals();
    EXPECT_EQ(report.done.size(), 2u);
    EXPECT_TRUE(report.notDone.empty());
    std::string sLeft = testpaths::ReadFile(m_sFolder);
    EXPECT_NE(sLeft.find("\"E2\""), std::string::npos);
    EXPECT_EQ(sLeft.find("\"E1\""), std::string::npos);
    EXPECT_EQ(sLeft.find("\"E3\""), std::string::npos);
    EXPECT_EQ(StoredOption(), 1);

    // The next run opens with the stored option.
    m_tree = CRecordingTaskTree();
    r = Import([](Window hDlg) { wintest::ClickButton(hDlg, kCancel); });
    EXPECT_TRUE(r.bOptionShown);
    EXPECT_EQ(r.listed, (std::vector<std::string>{"Book the venue"}));
}

// Cancel, Escape and the close box: nothing imported or removed, the changed option forgotten.
TEST_F(OutlookOnWindows, CancelEscapeAndTheCloseBoxImportNothingAndForgetTheOption)
{
    const std::vector<std::pair<const char*, std::function<void(Window)>>> ways = {
        {"Cancel", [](Window hDlg) { wintest::ClickButton(hDlg, kCancel); }},
        {"Escape", [](Window hDlg) { wintest::PressKey(hDlg, 0x1B); }},
        {"close box", [](Window hDlg) { wintest::CloseBox(hDlg); }},
    };
    for (const auto& [szWay, fnEnd] : ways) {
        SCOPED_TRACE(szWay);
        m_bImported = true;
        wintest::ScriptResult r = Import([&fnEnd](Window hDlg) {
            wintest::ClickButton(hDlg, kRemoveOption);
            fnEnd(hDlg);
        });
        ASSERT_TRUE(r.bDialogShown);
        EXPECT_FALSE(m_bImported);
    }
    EXPECT_TRUE(m_tree.AllTasks().empty());
    EXPECT_EQ(StoredOption(), -1);
    EXPECT_NE(testpaths::ReadFile(m_sFolder).find("\"E3\""), std::string::npos);
}

TEST_F(OutlookOnWindows, TheDefaultButtonHasTheFocusWhenTheDialogOpens)
{
    int nFocused = 0;
    Import([&nFocused](Window hDlg) {
        nFocused = wintest::FocusedControlID();
        wintest::PressKey(hDlg, 0x0D);  // Enter: the default button
    });
    EXPECT_EQ(nFocused, kOK);
    EXPECT_TRUE(m_bImported);
    EXPECT_EQ(Titles().size(), 3u);
}

TEST_F(OutlookOnWindows, AFailedCallIsShownInTheSystemsMessageBoxAndTheListKeepsWhatCame)
{
    ASSERT_TRUE(wintest::SetServerValue("FailCall", "Task(2).Subject"));
    wintest::ScriptResult r = Import([](Window hDlg) { wintest::ClickButton(hDlg, kOK); });
    ASSERT_TRUE(r.bDialogShown);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "The stand-in server was told to fail Task(2).Subject.");
    EXPECT_EQ(r.listed, (std::vector<std::string>{"Write the agenda"}));
    EXPECT_TRUE(m_bImported);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Write the agenda"}));
}

TEST_F(OutlookOnWindows, ATaskThatMovedWhileTheDialogWasOpenIsFoundByItsEntryID)
{
    const std::string sFolder = m_sFolder;
    wintest::ScriptResult r = Import([sFolder](Window hDlg) {
        // A new task at the front moves every listed one a place back.
        testpaths::WriteFile(sFolder, R"({"tasks": [{"entryId": "N1", "subject": "New"},
            {"entryId": "E1", "subject": "Write the agenda"}, {"entryId": "E2", "subject": "Book the venue"},
            {"entryId": "E3", "subject": "Call the printer"}]})");
        wintest::ClickButton(hDlg, kOK);
    });
    ASSERT_TRUE(r.bDialogShown);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Book the venue", "Call the printer", "Write the agenda"}));
    std::vector<std::string> ids;
    for (TaskHandle h : m_tree.AllTasks())
        ids.push_back(m_tree.Task(h).externalId.value_or(""));
    EXPECT_EQ(ids, (std::vector<std::string>{"E2", "E3", "E1"}));
}

TEST_F(OutlookOnWindows, WithoutAReachableServerTheListIsEmptyAndOkStoresTheOption)
{
    // A store the server cannot open makes the object's creation fail: Outlook is not reachable.
    ASSERT_TRUE(wintest::SetServerValue("TaskStore", m_dir.File("folder.txt")));
    wintest::ScriptResult r = Import([](Window hDlg) {
        wintest::ClickButton(hDlg, kRemoveOption);
        wintest::ClickButton(hDlg, kOK);
    });
    ASSERT_TRUE(r.bDialogShown);
    EXPECT_TRUE(r.listed.empty());
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(m_bImported);
    EXPECT_TRUE(m_tree.AllTasks().empty());
    EXPECT_EQ(StoredOption(), 1);
}

// The list builds the style's check images exactly when the system says styles apply to the
// program's controls (the stage runs this in both looks of the prefix).
TEST_F(OutlookOnWindows, TheListDrawsTheStylesCheckBoxesExactlyWhenStylesApply)
{
    bool bImages = false;
    int nCheckHeight = -1, nItemHeight = -1;
    Import([&](Window hDlg) {
        HWND hList = platform::GetDlgItem(static_cast<HWND>(hDlg), kList);
        if (auto* pList = dynamic_cast<CThemedCheckListBox*>(platform::CWnd::FromHandlePermanent(hList))) {
            bImages = pList->CheckImages().GetSafeHandle() != nullptr;
            nCheckHeight = pList->CheckHeight();
            nItemHeight = pList->GetItemHeight(0);
        }
        wintest::ClickButton(hDlg, kCancel);
    });
    CThemeData theme;
    bool bThemed = CThemeData::AreControlsThemed();
    std::printf("visual styles %s; check images %s, check height %d, entry height %d\n", bThemed ? "on" : "off",
                bImages ? "built" : "none", nCheckHeight, nItemHeight);
    EXPECT_EQ(bImages, bThemed);
    if (!bImages)
        return;
    EXPECT_GT(nCheckHeight, 0);
    // The real dialog manager measures the list and gives it its font before the dialog
    // subclasses it, and no WM_SETFONT follows: the list measures itself again once its images
    // exist, so its entries have room for the styled boxes.
    EXPECT_GE(nItemHeight, nCheckHeight + 2) << "the boxes would overlap";
}

// The date conversion with the runtime of the home platform (its mktime and TZ rules).
TEST(OleDateToTimeOnWindows, ConvertsTheLocalWallClockTime)
{
    struct Case {
        const char* szZone;
        double dDate;
        time32_t tExpected;
    };
    const Case kCases[] = {
        {"UTC0", 0.0, 0},
        {"UTC0", 949998.0, 0},  // Outlook's "no date"
        {"UTC0", 25568.5, -1},  // before 1970
        {"UTC0", 50425.0, -1},  // past 32 bits
        {"UTC0", 45474.75, 1719856800},
        {"UTC0", 45474.0 + 0.6 / 86400, 1719792001},
        {"CET-1CEST", 45306.0, 1705273200},  // winter: an hour ahead of UTC
        {"CET-1CEST", 45474.0, 1719784800},  // summer: local midnight is 22:00 UTC
    };
    for (const Case& c : kCases) {
        wintest::SetRuntimeTimeZone(c.szZone);
        EXPECT_EQ(COutlookImporter::OleDateToTime(c.dDate), c.tExpected) << c.szZone << " " << c.dDate;
    }
    wintest::SetRuntimeTimeZone("UTC0");
}

}  // namespace
