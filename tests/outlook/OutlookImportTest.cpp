// The import steps as the dialog runs them: the calls into Outlook and into the host, in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "OutlookImportDlg.h"
#include "OutlookTestSupport.h"
#include "TaskStoreFactory.h"
#include "TestPaths.h"

namespace {

using namespace outlooktest;
using Lines = std::vector<std::string>;

constexpr int kList = IDC_TASKLIST;
constexpr int kRemove = IDC_REMOVEOUTLOOKTASKS;

class OutlookImport : public OutlookFixture {};

// Compares both logs as a whole, so a call that is added, dropped or moved fails the test, even
// where the imported task would look the same. A change to the order of reads or setters has to be
// made here too.
TEST_F(OutlookImport, AnUnchangedFolderSeesTheListingAndImportCallsPlusTheEntryIdReads)
{
    StoredTask task = MakeTask("E1", "Plan");
    task.sBody = "notes";
    task.sCategories = "A, B";
    task.sOwner = "Anna";
    task.sDelegator = "Bob";
    task.nImportance = 2;
    task.bComplete = true;
    task.dDateCompleted = 25569.0 + 1;  // 2 January 1970, local midnight
    Folder().push_back(task);
    m_driver.ClickButton(IDOK);
    EXPECT_TRUE(Import());

    // A line that starts with "~" records the release of an object. The listing and the import
    // each fetch the namespace, folder and items anew and release them in the reverse order, while
    // the application object is shared by both. The first EntryID read of the import checks that
    // the position still holds the listed task; the later one is read along with the other fields.
    const Lines expected = {// Listing, when the dialog opens.
                            "Application.GetNamespace(VT_BSTR \"MAPI\")", "NameSpace.GetDefaultFolder(VT_I4 13)",
                            "Folder.Items", "Items.Count", "Items.Item(VT_I2 1)", "Task(1).Subject",
                            "Task(1).EntryID", "~Task(1)", "~Items", "~Folder", "~NameSpace",
                            // Import, on OK.
                            "Application.GetNamespace(VT_BSTR \"MAPI\")", "NameSpace.GetDefaultFolder(VT_I4 13)",
                            // The title is read again with the other fields.
                            "Folder.Items", "Items.Item(VT_I2 1)", "Task(1).EntryID", "Task(1).Subject",
                            "Task(1).Body", "Task(1).Categories", "Task(1).Complete", "Task(1).DateCompleted",
                            "Task(1).DueDate", "Task(1).StartDate", "Task(1).CreationTime",
                            "Task(1).LastModificationTime", "Task(1).EntryID", "Task(1).Delegator",
                            "Task(1).Owner", "Task(1).Importance", "~Task(1)", "~Items", "~Folder", "~NameSpace",
                            // The application object goes with the dialog's window.
                            "~Application"};
    EXPECT_EQ(m_pState->Log(), expected);
    // Each automation object handed out must have been released by now; a reference left over
    // would keep the count above zero.
    EXPECT_EQ(m_pState->LiveObjects(), 0);

    // The conversion takes the date as local time, so the number depends on the time zone of the
    // machine. It is computed here instead of written out.
    time32_t tDone = COutlookImporter::OleDateToTime(25570.0);
    // Dates that the task does not have arrive as 0. The delegator becomes the one who allocated
    // the task and the owner the one it is allocated to; importance 2 becomes priority 2 * 5 = 10.
    const Lines tree = {"QueryInterface(IID_ITaskTreeEx2) -> ok",
                        "NewTask(\"Plan\", 0) -> 1",
                        "SetTaskComments(1, \"notes\")",
                        "SetTaskCategory(1, \"A, B\")",
                        "SetTaskDoneDate(1, " + std::to_string(tDone) + ")",
                        "SetTaskDueDate(1, 0)",
                        "SetTaskStartDate(1, 0)",
                        "SetTaskCreationDate(1, 0)",
                        "SetTaskLastModified(1, 0)",
                        "SetTaskExternalID(1, \"E1\")",
                        "SetTaskAllocatedBy(1, \"Bob\")",
                        "SetTaskAllocatedTo(1, \"Anna\")",
                        "SetTaskPriority(1, 10)"};
    EXPECT_EQ(m_tree.Log(), tree);
}

struct OutcomeCase {
    const char* szName;
    std::function<void(platform::CScriptedWindowDriver&)> script;
    bool bResult;
    // The titles in the order of creation, which is the order of the sorted list and not that of
    // the folder.
    Lines titles;
    int nStoredOption;  // -1: not stored
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it; without it
// the struct would be printed as raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.szName; }

// The parameter comes in through WithParamInterface because OutlookFixture is already a test
// class; TestWithParam would bring in a second testing::Test base.
class OutlookImportOutcome : public OutlookFixture, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutlookImportOutcome, EndsAsTheUserChose)
{
    const OutcomeCase& c = GetParam();
    // The folder holds "b" and then "a", the list shows "a" and then "b". Entry 0 in the scripts
    // below is therefore "a".
    AddTasks({{"E1", "b"}, {"E2", "a"}});
    c.script(m_driver);
    EXPECT_EQ(Import(), c.bResult);
    EXPECT_EQ(Titles(), c.titles);
    EXPECT_EQ(StoredOption(), c.nStoredOption);
    EXPECT_EQ(Subjects(), (Lines{"b", "a"}));  // the remove option is off: nothing leaves Outlook
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m_pState->LiveObjects(), 0);
}

// OK with nothing checked is still a success and stores the option, while each way of cancelling
// answers false and stores nothing. A script without any input ends like Cancel. In "one
// unchecked" entry 0, "a", is switched off, so "b" is the title left.
const OutcomeCase kOutcomes[] = {
    {"OK", [](auto& d) { d.ClickButton(IDOK); }, true, {"a", "b"}, 0},
    {"Enter", [](auto& d) { d.PressKey(VK_RETURN); }, true, {"a", "b"}, 0},
    {"all unchecked",
     [](auto& d) { d.ToggleListCheck(kList, 0).ToggleListCheck(kList, 1).ClickButton(IDOK); },
     true,
     {},
     0},
    {"one unchecked", [](auto& d) { d.ToggleListCheck(kList, 0).ClickButton(IDOK); }, true, {"b"}, 0},
    {"Cancel", [](auto& d) { d.ClickButton(IDCANCEL); }, false, {}, -1},
    {"Escape", [](auto& d) { d.PressKey(VK_ESCAPE); }, false, {}, -1},
    {"close box", [](auto& d) { d.PressCloseBox(); }, false, {}, -1},
    {"no input at all", [](auto&) {}, false, {}, -1},
};

// The names of parameterised tests may hold only letters, digits and underscores and must differ
// from each other, so "close box" becomes "close_box".
INSTANTIATE_TEST_SUITE_P(Outcomes, OutlookImportOutcome, ::testing::ValuesIn(kOutcomes), [](const auto& info) {
    std::string s = info.param.szName;
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
});

TEST_F(OutlookImport, AnEmptyFolderGivesAnEmptyListAndOkImportsNothing)
{
    m_driver.ClickButton(IDOK);
    EXPECT_TRUE(Import());
    ASSERT_EQ(m_driver.Opened().size(), 1u);
    EXPECT_TRUE(m_driver.Opened()[0].Control(kList)->entries.empty());
    EXPECT_EQ(Titles(), Lines{});
    EXPECT_EQ(StoredOption(), 0);
}

TEST_F(OutlookImport, TasksAreCreatedInTheListsCaseInsensitiveOrderAndDuplicatesTwice)
{
    // Alpha (E2) and alpha (E3) are equal to the sort, as are beta (E1) and Beta (E4). Each pair
    // must stay in the order of the folder, which gives E2, E3, E1, E4, E5.
    AddTasks({{"E1", "beta"}, {"E2", "Alpha"}, {"E3", "alpha"}, {"E4", "Beta"}, {"E5", "gamma"}});
    m_driver.ClickButton(IDOK);
    EXPECT_TRUE(Import());
    // Equal texts keep Outlook's order.
    EXPECT_EQ(Titles(), (Lines{"Alpha", "alpha", "beta", "Beta", "gamma"}));
    // The ids show that each title came with its own task and that the order of the host tasks is
    // that of the list.
    std::vector<std::string> ids;
    for (TaskHandle h : m_tree.AllTasks())
        ids.push_back(m_tree.Task(h).externalId.value_or(""));
    EXPECT_EQ(ids, (Lines{"E2", "E3", "E1", "E4", "E5"}));
}

TEST_F(OutlookImport, RemovesExactlyTheImportedTasksFromTheLargestPositionDown)
{
    // The folder is the exact reverse of the sorted list: "a" is at position 4, "b" at 3, "c" at 2
    // and "d" at 1.
    AddTasks({{"E1", "d"}, {"E2", "c"}, {"E3", "b"}, {"E4", "a"}});
    // Entry 1 of the sorted list is "b" (position 3): it stays unchecked.
    m_driver.ToggleListCheck(kList, 1).ClickButton(kRemove).ClickButton(IDOK);
    EXPECT_TRUE(Import());
    EXPECT_EQ(Titles(), (Lines{"a", "c", "d"}));
    EXPECT_EQ(Subjects(), Lines{"b"});
    Lines removals;
    for (const std::string& s : Calls())
        if (s.rfind("Items.Remove", 0) == 0)
            removals.push_back(s);
    // Removing an item moves the later ones down by one. Going from 4 to 2 to 1 keeps the
    // positions still to be removed valid; with 1 first, "c" would slip from 2 to 1.
    EXPECT_EQ(removals, (Lines{"Items.Remove(VT_I4 4)", "Items.Remove(VT_I4 2)", "Items.Remove(VT_I4 1)"}));
    // Removal starts only after the last host task was created.
    auto log = Calls();
    auto firstRemove = std::find(log.begin(), log.end(), "Items.Remove(VT_I4 4)");
    // The checked tasks are imported in list order, at positions 4, 2 and 1, so the importance of
    // task 1 is the last property read. If that line were absent, the search would give the end of
    // the log and the comparison below would fail.
    auto lastImportRead = std::find(log.begin(), log.end(), "Task(1).Importance");
    EXPECT_LT(lastImportRead - log.begin(), firstRemove - log.begin());
    EXPECT_EQ(StoredOption(), 1);
}

TEST_F(OutlookImport, EachRemovalFollowsACheckOfTheEntryIdAtItsPositionAndIsOnlyRecorded)
{
    AddTasks({{"E1", "b"}, {"E2", "a"}});
    m_driver.ClickButton(kRemove).ClickButton(IDOK);
    platform::CScopedWindowDriver scoped(&m_driver);
    // Calls the importer directly instead of the fixture's Import, because the test looks at the
    // state between the recording of the removals and their commit, which it makes itself further
    // down.
    COutlookImporter importer;
    ASSERT_TRUE(importer.Import("ignored", &m_tree));
    // For each position, from the largest down, the item is fetched, its EntryID read and the item
    // released before the removal. This check guards against removing another task that has moved
    // to the position since the import.
    const Lines removal = {"Items.Item(VT_I2 2)",
                           "Task(2).EntryID",
                           "~Task(2)",
                           "Items.Remove(VT_I4 2)",
                           "Items.Item(VT_I2 1)",
                           "Task(1).EntryID",
                           "~Task(1)",
                           "Items.Remove(VT_I4 1)",
                           "~Items",
                           "~Folder",
                           "~NameSpace",
                           "~Application"};
    const Lines& log = m_pState->Log();
    // Without this check, a log shorter than the expected tail would put the start of the range
    // below before the beginning of the log.
    ASSERT_GE(log.size(), removal.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(removal.size()), log.end()), removal)
        << "the whole log:\n"
        << m_pState->LogText();
    // The store still holds both until the host commits; a fresh listing no longer shows them.
    EXPECT_EQ(Subjects(), (Lines{"b", "a"}));
    // A recorded removal already hides the task from a listing, although the store still has it.
    EXPECT_TRUE(m_pState->ListTasks().empty());
    EXPECT_EQ(m_pState->CommitRemovals().removed, (Lines{"a", "b"})) << "in the order of the removals";
    EXPECT_TRUE(Subjects().empty());
}

// Tasks without UID in an iCalendar file: the user unchecks Bravo, Alpha leaves the file while the
// dialog is open, OK. Bravo, now where Alpha was listed, is neither imported under Alpha's title
// nor removed.
TEST_F(OutlookImport, ATaskWithoutUidIsKnownByItsContentNotByItsPosition)
{
    // Both tasks lack a UID, so the file offers no lasting id for them. Alpha stands first in the
    // file and in the list, and once it is gone Bravo takes over position 1. An import that
    // trusted the position would bring in Bravo for Alpha, and a removal would delete a task that
    // the user had unchecked.
    testpaths::ScratchDir dir;
    const std::string sPath = dir.File("tasks.ics");
    const std::string sHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\n";
    const std::string sAlpha = "BEGIN:VTODO\r\nSUMMARY:Alpha\r\nDESCRIPTION:first\r\nEND:VTODO\r\n";
    const std::string sBravo = "BEGIN:VTODO\r\nSUMMARY:Bravo\r\nDESCRIPTION:second\r\nEND:VTODO\r\n";
    const std::string sTail = "END:VCALENDAR\r\n";
    testpaths::WriteFile(sPath, sHead + sAlpha + sBravo + sTail);
    auto pState = std::make_shared<COutlookServerState>(outlookserver::OpenTaskStore(sPath));
    // The fixture's own server has to go first, since the new one is registered under the same
    // program id. The new cookie takes the place of the old one in m_dwCookie.
    Unregister();
    // The lambda holds the shared state by value, so the state outlives this scope as long as the
    // registration holds it. Each application object it creates works on that same state.
    m_dwCookie = platform::RegisterAutomationServer(outlookserver::OUTLOOK_PROGID,
                                                    [pState](const char*, platform::IDispatch** pp) {
                                                        *pp = outlookserver::CreateOutlookApplication(pState);
                                                        return S_OK;
                                                    });
    // Entry 1 is Bravo. The file is rewritten after the listing and before OK, so the import meets
    // a file that no longer matches the list.
    m_driver.ToggleListCheck(kList, 1)
        .Then([&](HWND) { testpaths::WriteFile(sPath, sHead + sBravo + sTail); })
        .ClickButton(kRemove)
        .ClickButton(IDOK);
    {
        platform::CScopedWindowDriver scoped(&m_driver);
        COutlookImporter importer;
        EXPECT_TRUE(importer.Import("ignored", &m_tree));
    }
    EXPECT_TRUE(Titles().empty());
    EXPECT_EQ(Messages(), Lines{"These tasks are no longer in Outlook and were not imported:\n    Alpha"});
    // Alpha was not imported, so nothing may be marked for removal. The commit that follows must
    // then leave the file as it is, byte for byte.
    EXPECT_TRUE(pState->PendingRemovals().empty());
    pState->CommitRemovals();
    EXPECT_EQ(testpaths::ReadFile(sPath), sHead + sBravo + sTail);
}

TEST_F(OutlookImport, TheApplicationObjectGoesWithTheDialogsWindow)
{
    AddTasks({{"E1", "a"}});
    for (const int nButton : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(nButton);
        m_driver.ClickButton(nButton);
        platform::CScopedWindowDriver scoped(&m_driver);
        // The dialog is given its two steps as functions, one that fills the list and one that
        // imports the checked tasks. Building it here, without an importer object, keeps it alive
        // past DoImport, so the checks tell the life of the window from that of the dialog object.
        COutlookImportDlg dlg({COutlookImporter::FillTaskList, COutlookImporter::ImportCheckedTasks});
        dlg.DoImport(&m_tree);
        // The dialog object is still there; its window, and with it the application, is gone.
        EXPECT_EQ(m_pState->LiveObjects(), 0);
        EXPECT_EQ(m_pState->Log().back(), "~Application");
    }
}

TEST_F(OutlookImport, ACompletionDateWithoutCompleteGivesNoDoneDate)
{
    StoredTask task = MakeTask("E1", "open");
    task.bComplete = false;
    // A usable date, so that the missing done date can only be due to bComplete being false.
    task.dDateCompleted = 40000.0;
    Folder().push_back(task);
    m_driver.ClickButton(IDOK);
    EXPECT_TRUE(Import());
    for (const std::string& s : m_tree.Log())
        EXPECT_EQ(s.find("SetTaskDoneDate"), std::string::npos) << s;
    auto calls = Calls();
    // The date is not even read: the import asks for DateCompleted only after Complete has
    // answered true, as the full call log of the first test shows.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Task(1).DateCompleted"), 0);
}

TEST_F(OutlookImport, PriorityIsImportanceTimesFiveInEightBits)
{
    // The product is cut to a signed 8-bit value: 60 * 5 = 300, and 300 - 256 = 44. Negative
    // values pass through while they fit, as -1 * 5 = -5 does.
    const std::pair<std::int32_t, int> cases[] = {{0, 0}, {1, 5}, {2, 10}, {60, 44}, {-1, -5}};
    for (const auto& [nImportance, nPriority] : cases) {
        Folder().clear();
        StoredTask task = MakeTask("E", "t");
        task.nImportance = nImportance;
        Folder().push_back(task);
        // Each case has its own tree and driver, so the task's handle is 1 every time and no
        // queued step is left from the case before.
        CRecordingTaskTree tree;
        platform::CScriptedWindowDriver driver;
        driver.ClickButton(IDOK);
        platform::CScopedWindowDriver scoped(&driver);
        COutlookImporter importer;
        EXPECT_TRUE(importer.Import("", &tree));
        // The priority is the last thing set on a task, so with a single task it is the last line
        // of the log.
        EXPECT_EQ(tree.Log().back(), "SetTaskPriority(1, " + std::to_string(nPriority) + ")") << nImportance;
    }
}

TEST_F(OutlookImport, WhenTheHostGivesNoTaskItsSettersAreSkippedAndItStaysInOutlook)
{
    AddTasks({{"E1", "a"}, {"E2", "b"}});
    // The first NewTask succeeds and the second answers 0, the handle that stands for no task.
    m_tree.FailNewTaskAfter(1);
    m_driver.ClickButton(kRemove).ClickButton(IDOK);
    // A task refused by the host does not make the import fail: no error is raised, and the
    // removal goes on with the tasks that were created.
    EXPECT_TRUE(Import());
    const Lines tree = m_tree.Log();
    ASSERT_GE(tree.size(), 2u);
    // As the refused call is the last line, no setter was called with handle 0 after it.
    EXPECT_EQ(tree.back(), "NewTask(\"b\", 0) -> 0");
    // Both tasks were checked and the remove option was on, yet "b" stays because only tasks that
    // reached the host are removed.
    EXPECT_EQ(Subjects(), Lines{"b"});
}

TEST_F(OutlookImport, WithoutTheExtendedHostInterfaceNoDialogOpensAndOutlookIsNotContacted)
{
    AddTasks({{"E1", "a"}});
    // A tree made with 1 answers the query for ITaskTreeEx2 with none. That query is the whole log
    // at the end, so the importer asks for the interface before anything else and stops there.
    CRecordingTaskTree plain(1);
    platform::CScopedWindowDriver scoped(&m_driver);
    COutlookImporter importer;
    EXPECT_FALSE(importer.Import("", &plain));
    EXPECT_TRUE(m_driver.Opened().empty());
    EXPECT_TRUE(m_pState->Log().empty());
    EXPECT_EQ(plain.Log(), Lines{"QueryInterface(IID_ITaskTreeEx2) -> none"});
}

TEST_F(OutlookImport, WithNoServerTheListIsEmptyAndOkStoresTheOptionOnly)
{
    // The registry variable is also pointed at a file in a directory that does not exist, so no
    // server is found by that route either. The fixture's folder does get a task, but it cannot be
    // reached, and the empty list shows that.
    Unregister();
    ::setenv("TASKCONV_SERVER_REGISTRY", "/nonexistent/servers.ini", 1);
    AddTasks({{"E1", "a"}});
    m_driver.ClickButton(kRemove).ClickButton(IDOK);
    // A missing server is not treated as an error: no message appears, OK succeeds and the option
    // is stored. This differs from a server that is there but fails while listing, which the
    // failure cases below cover.
    EXPECT_TRUE(Import());
    EXPECT_TRUE(m_driver.Opened()[0].Control(kList)->entries.empty());
    EXPECT_EQ(Titles(), Lines{});
    EXPECT_EQ(StoredOption(), 1);
    EXPECT_TRUE(Messages().empty());

    platform::CScriptedWindowDriver cancel;
    cancel.ClickButton(IDCANCEL);
    platform::CScopedWindowDriver scoped(&cancel);
    COutlookImporter importer;
    // Cancel answers false here as well, so the result follows the button and not the state of the
    // server.
    EXPECT_FALSE(importer.Import("", &m_tree));
    ::unsetenv("TASKCONV_SERVER_REGISTRY");
}

// A failing call in each step: what is shown, what stays done, what Import answers.
struct FailureCase {
    const char* szName;
    // The call as it is written in the log, with the position of the task or the type and value of
    // the argument.
    const char* szCall;
    // Which occurrence of the call fails, counted from 1. "Folder.Items" is called once by the
    // listing and again by the import, so 2 lets the dialog open normally and fails the import.
    int nOccurrence;
    bool bRemove;
    bool bResult;
    Lines titles;
    Lines left;  // subjects left in Outlook
    int nStoredOption;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.szName; }

class OutlookImportFailure : public OutlookFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OutlookImportFailure, IsShownAndEndsItsStep)
{
    const FailureCase& c = GetParam();
    AddTasks({{"E1", "a"}, {"E2", "b"}, {"E3", "c"}});
    // The code does not fit a signed 32-bit value as a positive number, hence the cast. The text
    // given along with it is what the user must see, once and unchanged.
    m_pState->FailCall(c.szCall, static_cast<HRESULT>(0x80040109u), c.nOccurrence, "Outlook is busy.");
    if (c.bRemove)
        m_driver.ClickButton(kRemove);
    m_driver.ClickButton(IDOK);
    EXPECT_EQ(Import(), c.bResult);
    EXPECT_EQ(Messages(), Lines{"Outlook is busy."});
    EXPECT_EQ(Titles(), c.titles);
    EXPECT_EQ(Subjects(), c.left);
    EXPECT_EQ(StoredOption(), c.nStoredOption);
    // Objects must be released on the failing path too, whichever step was interrupted.
    EXPECT_EQ(m_pState->LiveObjects(), 0);
}

// In "importing a property" the host task "b" already exists when reading its body fails, so it
// stays beside "a". In "removing" the removals run from position 3 down: 3 is recorded, 2 fails,
// and all three tasks are still in Outlook afterwards.
const FailureCase kFailures[] = {
    // The listing keeps the entries added before the failure; OK imports them.
    {"listing an item", "Task(2).Subject", 1, false, true, {"a"}, {"a", "b", "c"}, 0},
    // A listing that gave no task before it failed imports nothing and is no success.
    {"listing the count", "Items.Count", 1, false, false, {}, {"a", "b", "c"}, -1},
    // The import keeps the host tasks created so far; nothing is removed, the option not stored.
    {"importing a property", "Task(2).Body", 1, true, false, {"a", "b"}, {"a", "b", "c"}, -1},
    {"importing the folder", "Folder.Items", 2, true, false, {}, {"a", "b", "c"}, -1},
    // A removal that fails is no removal at all: the host cancels those recorded before it.
    {"removing", "Items.Remove(VT_I4 2)", 1, true, false, {"a", "b", "c"}, {"a", "b", "c"}, -1},
};

INSTANTIATE_TEST_SUITE_P(Steps, OutlookImportFailure, ::testing::ValuesIn(kFailures), [](const auto& info) {
    std::string s = info.param.szName;
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
});

// The task imported is one state of the task: a title changed while the dialog was open comes
// with the body of the same moment, not the listed title with the new body.
TEST_F(OutlookImport, ATaskEditedWhileTheDialogIsOpenIsImportedAsItIsAtOk)
{
    StoredTask task = MakeTask("E1", "Plan");
    task.sBody = "old notes";
    Folder().push_back(task);
    // The title and the body change after the listing has read the title. The id stays E1, so the
    // task still counts as the one that was listed and is imported.
    m_driver
        .Then([this](HWND) {
            Folder()[0].sSubject = "Plan, revised";
            Folder()[0].sBody = "new notes";
        })
        .ClickButton(IDOK);
    EXPECT_TRUE(Import());
    ASSERT_EQ(Titles(), Lines{"Plan, revised"});
    EXPECT_EQ(m_tree.Task(m_tree.AllTasks().front()).comments.value_or(""), "new notes");
}

TEST_F(OutlookImport, TheFolderChangedBeforeOkImportsAndRemovesTheTasksThatWereListed)
{
    // Positions are 1 to 4 in list order. After the script's change they are "new", "a", "c", "d":
    // position 1 now holds a task that was never listed and position 2 holds "a" instead of "b".
    // Only "c" and "d" are still where they were.
    AddTasks({{"E1", "a"}, {"E2", "b"}, {"E3", "c"}, {"E4", "d"}});
    m_driver
        .ToggleListCheck(kList, 3)  // "d" stays
        .ClickButton(kRemove)
        .Then([this](HWND) {
            // Behind the dialog's back: "b" goes, a new task comes first.
            Folder().erase(Folder().begin() + 1);
            Folder().insert(Folder().begin(), MakeTask("N1", "new"));
        })
        .ClickButton(IDOK);
    EXPECT_TRUE(Import());
    EXPECT_EQ(Titles(), (Lines{"a", "c"}));
    std::vector<std::string> ids;
    for (TaskHandle h : m_tree.AllTasks())
        ids.push_back(m_tree.Task(h).externalId.value_or(""));
    // The ids confirm that "a" was found again at its new position and that nothing was imported
    // in place of "b".
    EXPECT_EQ(ids, (Lines{"E1", "E3"}));
    // Only the imported tasks leave Outlook; the new one and the unchecked one stay.
    EXPECT_EQ(Subjects(), (Lines{"new", "d"}));
    // "b" was checked but is gone, so it is reported. "d" was unchecked and "new" was never in the
    // list, so neither is mentioned.
    EXPECT_EQ(Messages(), Lines{"These tasks are no longer in Outlook and were not imported:\n    b"});
}

TEST_F(OutlookImport, PositionsAbove32767TravelAsThirtyTwoBitIndexes)
{
    // Three more than 32767, the largest value of a signed 16-bit index, so the last three
    // positions need the 32-bit form.
    constexpr int kCount = 32770;
    char sz[16];
    for (int i = 1; i <= kCount; ++i) {
        // The zero padding makes the order of the texts equal to the order of the numbers, so list
        // entry i is the task at position i + 1.
        std::snprintf(sz, sizeof sz, "T%05d", i);
        Folder().push_back(MakeTask("E" + std::to_string(i), sz));
    }
    // Keep only the last three checked.
    m_driver.Then([](HWND hDlg) {
        // Switches off entries 0 to 32766, that is T00001 to T32767, and leaves the three whose
        // positions lie beyond 16 bits.
        for (int i = 0; i < kCount - 3; ++i)
            platform::ToggleListEntryCheck(hDlg, kList, i);
    });
    m_driver.ClickButton(kRemove).ClickButton(IDOK);
    EXPECT_TRUE(Import());
    EXPECT_EQ(Titles(), (Lines{"T32768", "T32769", "T32770"}));
    auto calls = Calls();
    auto has = [&](const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); };
    // Up to 32767 the index still travels as VT_I2, and from 32768 on as VT_I4. Forced into 16
    // bits, 32768 would turn into -32768, the value that must not show up in the log.
    EXPECT_TRUE(has("Items.Item(VT_I2 32767)"));
    EXPECT_TRUE(has("Items.Item(VT_I4 32768)"));
    EXPECT_TRUE(has("Items.Item(VT_I4 32770)"));
    EXPECT_FALSE(has("Items.Item(VT_I2 -32768)"));
    EXPECT_TRUE(has("Items.Remove(VT_I4 32770)"));
    EXPECT_EQ(Folder().size(), static_cast<size_t>(kCount - 3));
    // The count alone would not show which tasks went. With T32767 as the last one, the three
    // removed were those at the end.
    EXPECT_EQ(Folder().back().sSubject, "T32767");
}

}  // namespace
