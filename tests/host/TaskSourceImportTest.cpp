// taskhost import outlooktasks --from an iCalendar file, a folder of them or a CalDAV collection,
// run as a person runs it: against the stand-in server library that a registry file names, and
// with no registry file at all, when the library installed beside taskhost serves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "KeepAliveProxy.h"
#include "RadicaleServer.h"
#include "TestPaths.h"

namespace {

using testhost::Quote;
using testhost::RunHost;
using testpaths::ReadFile;
using testpaths::WriteFile;

// Lines end in CRLF, as iCalendar text requires. Several tests compare whole files byte for byte
// after a run, so these pieces have to join into exactly the text that taskhost should leave
// behind.
const char* const kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Tasks//EN\r\n"
                          "X-WR-CALNAME:Team\r\n";
// An item that is not a task. Calendar() puts it between the two VTODOs, so a removal has to cut
// on both sides of it and leave it whole.
const char* const kEvent = "BEGIN:VEVENT\r\nUID:meeting\r\nDTSTAMP:20240102T080000Z\r\n"
                           "DTSTART:20240105T090000Z\r\nSUMMARY:Weekly meeting\r\nEND:VEVENT\r\n";
const char* const kTail = "END:VCALENDAR\r\n";

// One VTODO block without its VCALENDAR wrapper, so the same text can go into a shared file, a
// file of its own or a resource on a CalDAV server. Both pointers refer to string literals and
// need no owner.
struct Todo {
    const char* szName;  // its resource name in a collection; the names sort in the file's order
    const char* szText;
};

// Callers use the positions: [0] is the report and [1] the milk. The report comes first here but
// second in the imported list, so a result in file order would fail ExpectTheTwoTasks. Changing
// the order or the texts changes what most tests below expect.
const std::vector<Todo>& Todos()
{
    static const std::vector<Todo> todos = {
        {"01-report.ics", "BEGIN:VTODO\r\nUID:report\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:write report\r\n"
                          "PRIORITY:1\r\nDUE;VALUE=DATE:20240701\r\nCATEGORIES:Work\r\n"
                          "X-OTHER-PROGRAM:kept\r\nEND:VTODO\r\n"},
        {"02-milk.ics", "BEGIN:VTODO\r\nUID:milk\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Buy milk\r\n"
                        "ATTENDEE;CN=Anna:mailto:anna@example.org\r\nDESCRIPTION:Two litres\r\n"
                        "STATUS:COMPLETED\r\nCOMPLETED:20240103T100000Z\r\nEND:VTODO\r\n"},
    };
    return todos;
}

// Joins head, report, event, milk and tail in that order. With false it gives head, event and
// tail, which is byte for byte what a file written with true must hold once its tasks are removed.
std::string Calendar(bool bWithTodos)
{
    std::string s = kHead;
    if (bWithTodos)
        s += Todos()[0].szText;
    s += kEvent;
    if (bWithTodos)
        s += Todos()[1].szText;
    return s + kTail;
}

// Each test gets a new fixture object and with it a scratch folder of its own, so files such as
// tasks.ics and out.json do not carry over from one test to the next.
class TaskSourceImport : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_dir.File("servers.ini"),
                  "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    }

    // The import with the registry and the configuration folder inside the scratch folder, no
    // credentials of the person running the tests.
    testhost::RunResult Import(const std::string& sArgs, const std::string& sEnv = "")
    {
        // The -u entries take variables out of the environment and the others set them. TZ=UTC
        // fixes the zone, so the expected dates can be written with +00:00 on any machine.
        return RunHost(m_dir, "import outlooktasks " + sArgs,
                       "-u TASKCONV_CALDAV_USER -u TASKCONV_CALDAV_PASSWORD HOME=. TZ=UTC "
                       "TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config " +
                           sEnv);
    }
    // With no registry file anywhere: none named, none in the configuration folders.
    testhost::RunResult ImportWithoutRegistry(const std::string& sArgs)
    {
        // SetUp has already written servers.ini into the scratch folder, but here the variable
        // that would name it is unset. HOME and TASKHOST_CONFIG_DIR point into the scratch folder
        // and XDG_CONFIG_HOME is unset, so the registry of the person running the tests is not
        // picked up either.
        return RunHost(m_dir, "import outlooktasks " + sArgs,
                       "-u TASKCONV_CALDAV_USER -u TASKCONV_CALDAV_PASSWORD -u TASKCONV_SERVER_REGISTRY "
                       "-u XDG_CONFIG_HOME HOME=. TZ=UTC TASKHOST_CONFIG_DIR=config");
    }

    // Relative names in the arguments, such as tasks.ics or out.json, mean files in this folder;
    // the tests reach the same files through File().
    testpaths::ScratchDir m_dir;
};

// What the two VTODOs become in the host's task list; sErr what the run says beside it (the
// removal it made).
void ExpectTheTwoTasks(const testhost::RunResult& r, const std::string& sErr = "")
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run.
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // The note about the registry is taken out first, so the same expectation serves runs with and
    // without a registry file. What is left has to match exactly: an unexpected warning fails the
    // test.
    EXPECT_EQ(testhost::WithoutRegistryNote(r.sErr), sErr);
    const nlohmann::json doc = nlohmann::json::parse(r.sOut);
    // Has to stop here on another count, because indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(doc["tasks"].size(), 2u) << r.sOut;
    // The dialog's list is sorted; the tasks come in its order.
    const nlohmann::json& milk = doc["tasks"][0];
    EXPECT_EQ(milk["title"], "Buy milk");
    // The name comes from the CN parameter of ATTENDEE, not from the mail address.
    EXPECT_EQ(milk["allocatedTo"], nlohmann::json::array({"Anna"}));
    EXPECT_EQ(milk["comments"], "Two litres");
    EXPECT_EQ(milk["doneDate"], "2024-01-03T10:00:00+00:00");
    EXPECT_EQ(milk["externalId"], "milk");
    const nlohmann::json& report = doc["tasks"][1];
    EXPECT_EQ(report["title"], "write report");
    // iCalendar counts priority down from 1 as the highest, while the task list holds that highest
    // priority as 10.
    EXPECT_EQ(report["priority"], 10);
    // The DUE value is a date without a time, so it arrives as midnight, in the zone that the
    // run's TZ sets.
    EXPECT_EQ(report["dueDate"], "2024-07-01T00:00:00+00:00");
    EXPECT_EQ(report["category"], "Work");
    EXPECT_EQ(report["externalId"], "report");
    // The report has neither COMPLETED nor STATUS, so the field must be missing, not present and
    // empty.
    EXPECT_FALSE(report.contains("doneDate"));
}

TEST_F(TaskSourceImport, AnICalendarFileGivesItsTasksInAnyCaseOfItsExtension)
{
    // The three spellings cover lower case, capitals and a mix. The file tasks.ics from the first
    // pass is used again after the loop.
    for (const char* szName : {"tasks.ics", "TASKS.ICS", "Team.Ics"}) {
        SCOPED_TRACE(szName);
        WriteFile(m_dir.File(szName), Calendar(true));
        ExpectTheTwoTasks(Import("--yes --keep --from " + Quote(szName)));
        // With --keep the source has to stay as it was, down to the byte.
        EXPECT_EQ(ReadFile(m_dir.File(szName)), Calendar(true));
    }
    const testhost::RunResult r = Import("--yes --from tasks.ics -o out.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // With -o the JSON goes to the file, and standard output holds just this one line with the
    // count.
    EXPECT_EQ(r.sOut, "wrote out.json (2 tasks)\n");
}

TEST_F(TaskSourceImport, WithoutARegistryTheServerBesideTaskhostServesAndARegistryOverridesIt)
{
    WriteFile(m_dir.File("tasks.ics"), Calendar(true));
    // The same checks as with a registry, so the library that serves by default has to give the
    // same tasks as the named one.
    ExpectTheTwoTasks(ImportWithoutRegistry("--yes --keep --from tasks.ics"));

    // A registry that names a server that cannot be had: the named source is refused, not
    // read as an empty folder.
    WriteFile(m_dir.File("servers.ini"), "[Outlook.Application]\nlibrary = gone.so\n");
    // The library name gone.so is relative. The message expected below shows it resolved to a path
    // in the folder of the registry file.
    const testhost::RunResult r = Import("--yes --from tasks.ics -o out.json");
    EXPECT_EQ(r.nExit, 2);
    // The error names the registry and the library it could not use.
    EXPECT_EQ(r.sErr, "taskhost: error: --from tasks.ics: no server for Outlook.Application to read it: the server "
                      "registry " +
                          m_dir.File("servers.ini") + " names the library " + m_dir.File("gone.so") +
                          " for Outlook.Application, which is not loaded: it cannot be found: No such file or "
                          "directory\n");
    // The refusal comes before any output is written, so not even an empty out.json may appear.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.json")));
}

// Each: one line naming the source and what it is, status 2, the output and the profile as
// they were, the source itself untouched.
TEST_F(TaskSourceImport, WrongSourcesAreRefusedBeforeAnythingOpens)
{
    // Two subfolders and no file beside them: this makes calendars a folder of folders, and the
    // error lists both names to choose from.
    std::filesystem::create_directories(m_dir.File("calendars/personal"));
    std::filesystem::create_directories(m_dir.File("calendars/work"));
    std::filesystem::create_directories(m_dir.File("notes"));
    WriteFile(m_dir.File("notes/todo.txt"), "buy milk\n");
    WriteFile(m_dir.File("tasks.txt"), "buy milk\n");
    WriteFile(m_dir.File("tasks.ics"), Calendar(true));
    // Opening a FIFO for reading waits until something writes to it, so taskhost has to look at
    // the kind of file before it opens it. The name ends in .ics so that the extension alone does
    // not get it refused.
    ASSERT_EQ(::mkfifo(m_dir.File("pipe.ics").c_str(), 0600), 0);
    // A port on which no server is started, so the connection to it fails.
    const int nClosedPort = CRadicaleServer::FreePort();
    // sLine is the beginning of the expected message, not all of it. For the closed port the text
    // after the last colon is the reason for the failure, which is left open.
    struct Case {
        std::string sSource;
        std::string sLine;
    };
    // The entry with a space after tasks.ics matters because tasks.ics itself exists: the name
    // must be taken as given and not trimmed to the file that is there.
    const std::vector<Case> cases = {
        {"missing.ics", "--from missing.ics: no such file or folder"},
        {"tasks.txt", "--from tasks.txt: a file of unknown kind (.txt), not an .ics or .json file"},
        {"tasks.ics ", "--from \"tasks.ics \": no such file or folder (the name begins or ends with white space)"},
        {"pipe.ics", "--from pipe.ics: a FIFO, not a task file"},
        {"calendars", "--from calendars: a folder of folders, not of .ics files (personal/, work/)"},
        {"notes", "--from notes: a folder that holds no .ics files"},
        {"htp://dav.example.org/ann/tasks/", "--from htp://dav.example.org/ann/tasks/: a URL of scheme htp, not "
                                             "http or https"},
        {"webcal://dav.example.org/ann/tasks/",
         "--from webcal://dav.example.org/ann/tasks/: a URL of scheme webcal, not http or https (a calendar "
         "subscription; its CalDAV collection, if it has one, has an https address)"},
        {"http://127.0.0.1:" + std::to_string(nClosedPort) + "/ann/tasks/",
         "--from http://127.0.0.1:" + std::to_string(nClosedPort) + "/ann/tasks/: a server that cannot be reached: "},
    };
    // An output file that exists already, so the check after the loop can tell that no refused run
    // emptied or replaced it.
    WriteFile(m_dir.File("out.json"), "{\"tasks\": []}\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sSource);
        const testhost::RunResult r = Import("--yes --remove --from " + Quote(c.sSource) + " -o out.json");
        EXPECT_EQ(r.nExit, 2);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(r.sErr.rfind("taskhost: error: " + c.sLine, 0), 0u) << r.sErr;
        // Exactly one line break means one message: the refusal must not be followed by a second
        // error from a later step.
        EXPECT_EQ(std::count(r.sErr.begin(), r.sErr.end(), '\n'), 1) << r.sErr;
        EXPECT_EQ(r.sOut, "");
    }
    EXPECT_EQ(ReadFile(m_dir.File("out.json")), "{\"tasks\": []}\n");
    // No refused run may leave a configuration file behind.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("config/taskhost.ini")));
    // All runs were given --remove, and one source differs from this file by a single space, so
    // its tasks must still be in it.
    EXPECT_EQ(ReadFile(m_dir.File("tasks.ics")), Calendar(true));
}

TEST_F(TaskSourceImport, AStalledServerIsReportedOnceWithinItsTimeout)
{
    // Declared before the run and destroyed after it, so the port stays open while taskhost waits
    // for an answer.
    const CStalledServer stalled;
    const std::string sUrl = "http://127.0.0.1:" + std::to_string(stalled.Port()) + "/ann/tasks/";
    testhost::RunOptions options;
    // The timeout of 2 seconds lies far below the 30 seconds allowed for the whole run, so a
    // passing test shows that taskhost gave up by itself.
    options.sEnv = "-u TASKCONV_CALDAV_USER -u TASKCONV_CALDAV_PASSWORD HOME=. TASKCONV_SERVER_REGISTRY=servers.ini "
                   "TASKHOST_CONFIG_DIR=config TASKCONV_CALDAV_TIMEOUT=2";
    options.nTimeoutSeconds = 30;  // a hang fails the test rather than block the run
    const testhost::RunResult r = RunHost(m_dir, "import outlooktasks --yes --from " + Quote(sUrl), options);
    EXPECT_EQ(r.nExit, 2);
    // The message has to say that no answer came in time, which tells a silent server from a port
    // that refuses the connection.
    EXPECT_EQ(
        r.sErr.rfind("taskhost: error: --from " + sUrl + ": a server that cannot be reached: no answer in time", 0),
        0u)
        << r.sErr;
    EXPECT_EQ(std::count(r.sErr.begin(), r.sErr.end(), '\n'), 1) << r.sErr;
}

// Completion by status alone takes the last change as its moment; what the task list cannot
// hold is named once, with the tasks that hold it.
TEST_F(TaskSourceImport, StatusAloneCompletesAndDataNotCarriedIsNamedOnce)
{
    // Four tasks: a is completed and has LAST-MODIFIED, b is completed and has only DTSTAMP, c
    // holds data with no place in the task list, and d is open with an unknown X- property.
    WriteFile(m_dir.File("tasks.ics"),
              std::string(kHead) +
                  "BEGIN:VTODO\r\nUID:a\r\nDTSTAMP:20240102T080000Z\r\nLAST-MODIFIED:20240105T090000Z\r\n"
                  "SUMMARY:Done by status\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n"
                  "BEGIN:VTODO\r\nUID:b\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Stamped only\r\n"
                  "STATUS:COMPLETED\r\nPERCENT-COMPLETE:100\r\nEND:VTODO\r\n"
                  "BEGIN:VTODO\r\nUID:c\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Weekly\r\n"
                  "RRULE:FREQ=WEEKLY\r\nPERCENT-COMPLETE:40\r\nSTATUS:IN-PROCESS\r\nRELATED-TO:a\r\n"
                  "ATTENDEE:mailto:ann@example.org\r\nATTENDEE:mailto:bob@example.org\r\nEND:VTODO\r\n"
                  "BEGIN:VTODO\r\nUID:d\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Plain\r\n"
                  "STATUS:NEEDS-ACTION\r\nX-OTHER:kept\r\nEND:VTODO\r\n" +
                  kTail);
    const testhost::RunResult r = Import("--yes --keep --from tasks.ics");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // STATUS and PERCENT-COMPLETE are named for Weekly, where they say in process and 40, but not
    // for the completed task at 100 or the one that needs action. The X-OTHER property of Plain is
    // not reported either.
    EXPECT_EQ(testhost::WithoutRegistryNote(r.sErr),
              "taskhost: warning: 1 task holds data that the import does not carry: \"Weekly\" (RRULE, "
              "PERCENT-COMPLETE, STATUS, RELATED-TO, ATTENDEE)\n");
    const nlohmann::json tasks = nlohmann::json::parse(r.sOut)["tasks"];
    // The tasks come sorted by title: Done by status, Plain, Stamped only, Weekly. The indexes
    // below follow that order, not the order in the file.
    ASSERT_EQ(tasks.size(), 4u);
    EXPECT_EQ(tasks[0]["title"], "Done by status");
    // LAST-MODIFIED of 5 January wins over DTSTAMP of 2 January.
    EXPECT_EQ(tasks[0]["doneDate"], "2024-01-05T09:00:00+00:00");
    EXPECT_EQ(tasks[2]["title"], "Stamped only");
    // Without LAST-MODIFIED the DTSTAMP is the moment of completion.
    EXPECT_EQ(tasks[2]["doneDate"], "2024-01-02T08:00:00+00:00");
    EXPECT_FALSE(tasks[3].contains("doneDate"));  // Weekly: in process
    EXPECT_FALSE(tasks[1].contains("doneDate"));  // Plain
}

// The same source imported again into the list updates its tasks in place.
TEST_F(TaskSourceImport, ImportingIntoTheListAgainUpdatesTheTasksInsteadOfAddingCopies)
{
    WriteFile(m_dir.File("tasks.ics"), Calendar(true));
    // The list starts with a task of its own that has id 1 and no external id. No import may touch
    // it, and new ids go on from 2.
    WriteFile(m_dir.File("list.json"), R"({"tasks": [{"title": "Own task", "id": 1}]})");
    testhost::RunResult r = Import("--yes --keep --from tasks.ics --into list.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "added 2 tasks to list.json, ids 2 to 3 (3 tasks in all)\n");
    // Kept to compare with later: importing an unchanged source again must leave the list with the
    // very same bytes.
    const std::string sFirst = ReadFile(m_dir.File("list.json"));

    r = Import("--yes --from tasks.ics --into list.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "added no task to list.json, and updated 2 tasks, ids 2, 3 (3 tasks in all)\n");
    EXPECT_EQ(ReadFile(m_dir.File("list.json")), sFirst);

    // A changed task keeps its id and place; a new one is added after the list's tasks.
    std::string sChanged = Calendar(true);
    // 16 is the length of the searched text, 8 characters for SUMMARY: and 8 for Buy milk. The UID
    // stays milk, so the import has to recognise the task although its title is new.
    sChanged.replace(sChanged.find("SUMMARY:Buy milk"), 16, "SUMMARY:Buy oat milk");
    // Inserted before the closing line of the calendar, so the new VTODO is the last item in it.
    sChanged.insert(sChanged.find(kTail), "BEGIN:VTODO\r\nUID:new\r\nDTSTAMP:20240102T080000Z\r\n"
                                          "SUMMARY:Call Bob\r\nEND:VTODO\r\n");
    WriteFile(m_dir.File("tasks.ics"), sChanged);
    // The preview lists the tasks by title, so the ids appear as 2, 4, 3. The new task gets id 4
    // because 1 to 3 are taken.
    r = Import("--yes --from tasks.ics --into list.json --dry-run");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "would add 1 task to list.json, id 4, and update 2 tasks, ids 2, 3 (4 tasks in all):\n"
                      "  2 Buy oat milk (updated)\n  4 Call Bob\n  3 write report (updated)\n");
    // A dry run reports the changes but must not write them.
    EXPECT_EQ(ReadFile(m_dir.File("list.json")), sFirst);
    r = Import("--yes --from tasks.ics --into list.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    const nlohmann::json tasks = nlohmann::json::parse(ReadFile(m_dir.File("list.json")))["tasks"];
    ASSERT_EQ(tasks.size(), 4u);
    // Position 1 and id 2 are what the first import gave the milk; only its title may differ.
    EXPECT_EQ(tasks[1]["id"], 2);
    EXPECT_EQ(tasks[1]["title"], "Buy oat milk");
    EXPECT_EQ(tasks[3]["id"], 4);
    EXPECT_EQ(tasks[3]["externalId"], "new");
}

// A folder of .ics files, one item each, laid out as a command-line task manager keeps it: the
// file of each imported task goes, a file holding more keeps the rest, nothing else is touched.
TEST_F(TaskSourceImport, AFolderOfItemsGivesItsTasksAndRemovalDeletesExactlyTheirFiles)
{
    const std::string sList = m_dir.File("calendars/personal");
    std::filesystem::create_directories(sList);
    // A time zone beside the report's VTODO. It is no item of its own, so after removal it must
    // not keep the otherwise empty file alive.
    const std::string sZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\n"
                              "DTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                              "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    // Wraps a body into a calendar of its own, as each file in such a folder has one. It is used
    // again at the end to build the expected rest of the mixed file.
    const auto item = [&](const std::string& sBody) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Tasks//EN\r\n" + sBody + kTail;
    };
    WriteFile(sList + "/3b6c1a5e.ics", item(sZone + Todos()[0].szText));
    WriteFile(sList + "/9f2e77d0.ics", item(Todos()[1].szText));
    // A file with an event and a task. Removal has to rewrite it rather than delete it.
    const std::string sMixed = item(std::string(kEvent) + "BEGIN:VTODO\r\nUID:mixed\r\nDTSTAMP:20240102T080000Z\r\n"
                                                          "SUMMARY:Agenda\r\nEND:VTODO\r\n");
    WriteFile(sList + "/meeting.ics", sMixed);
    // These two files are not .ics files: they must neither be read as tasks nor be deleted.
    WriteFile(sList + "/displayname", "Personal\n");
    WriteFile(sList + "/.hidden-status", "x");

    const testhost::RunResult listed = Import("--yes --keep --from " + Quote(sList));
    ASSERT_EQ(listed.nExit, 0) << listed.sErr;
    std::vector<std::string> titles;
    // The document is kept in a variable because the loop below refers into it; a range taken from
    // a temporary document would outlive it.
    const nlohmann::json doc = nlohmann::json::parse(listed.sOut);
    for (const nlohmann::json& task : doc["tasks"])
        titles.push_back(task["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"Agenda", "Buy milk", "write report"}));

    // This time the folder is given with a slash at its end, which has to mean the same folder.
    const testhost::RunResult removed = Import("--yes --remove --from " + Quote(sList + "/"));
    ASSERT_EQ(removed.nExit, 0) << removed.sErr;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sList))
        left.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    // The name that begins with a dot comes first.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".hidden-status", "displayname", "meeting.ics"}));
    // The event must be left exactly as if the task had never been in the file.
    EXPECT_EQ(ReadFile(sList + "/meeting.ics"), item(kEvent));
}

TEST_F(TaskSourceImport, RemovalTakesTheTasksOutOfTheFileAndKeepsTheRest)
{
    WriteFile(m_dir.File("tasks.ics"), Calendar(true));
    // The tasks are on standard output and the line about the removal on standard error, so the
    // output still parses as JSON.
    ExpectTheTwoTasks(Import("--yes --remove --from tasks.ics"), "removed 2 tasks from tasks.ics\n");
    // Compares bytes, so changed line ends, a moved property or a lost X-WR-CALNAME would show
    // here.
    EXPECT_EQ(ReadFile(m_dir.File("tasks.ics")), Calendar(false));
    // A calendar that holds just an event is still a valid source: the import succeeds with an
    // empty list, unlike a folder without .ics files, which is refused.
    const testhost::RunResult again = Import("--yes --from tasks.ics");
    ASSERT_EQ(again.nExit, 0) << again.sErr;
    EXPECT_TRUE(nlohmann::json::parse(again.sOut)["tasks"].empty());
}

TEST_F(TaskSourceImport, AMalformedFileIsShownLeftAloneAndTheImportFails)
{
    // The VTODO has no END of its own before the calendar closes, so the nesting is broken
    // although each line is well formed.
    const std::string sBroken = std::string(kHead) + "BEGIN:VTODO\r\nUID:x\r\nSUMMARY:never ended\r\n" + kTail;
    WriteFile(m_dir.File("broken.ics"), sBroken);
    const testhost::RunResult r = Import("--yes --remove --from broken.ics -o out.json");
    // Status 1, not the 2 of a refused source: the file exists and has the right kind, and fails
    // only when it is read.
    EXPECT_EQ(r.nExit, 1);
    EXPECT_NE(r.sErr.find("taskhost: Error: The task file \"broken.ics\" does not parse"), std::string::npos)
        << r.sErr;
    EXPECT_NE(r.sErr.find("taskhost: error: outlooktasks could not import its tasks"), std::string::npos) << r.sErr;
    // --remove was given, but a file that did not parse must not be rewritten.
    EXPECT_EQ(ReadFile(m_dir.File("broken.ics")), sBroken);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.json")));
}

// Adds a running Radicale server whose collection holds the same two tasks as Calendar(true), one
// resource for each. This lets a test compare an import over CalDAV with one from the file.
class CalDavSourceImport : public TaskSourceImport {
protected:
    void SetUp() override
    {
        TaskSourceImport::SetUp();
        // Skipping in SetUp leaves out the test body, but TearDown still runs, so Stop() is also
        // called on a server that was never started.
        if (CRadicaleServer::FindProgram().empty())
            GTEST_SKIP() << "radicale is not installed; the import from a CalDAV collection is not tested";
        ASSERT_EQ(m_server.Start(), "");
        // Ends in a slash because the tests append resource names to it directly. It can be built
        // only after Start(), when the address is known.
        m_sCollection = m_server.BaseUrl() + "/team/tasks/";
        // The parent has to exist before the calendar: WebDAV does not create missing collections
        // on the way.
        ASSERT_EQ(HttpRequest("MKCOL", m_server.BaseUrl() + "/team/", "", ""), 201);
        // The body restricts the collection to VTODO, which makes it a task calendar. The test of
        // refused addresses expects it to be offered as one.
        ASSERT_EQ(HttpRequest("MKCALENDAR", m_sCollection,
                              "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" "
                              "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
                              "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                              "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>",
                              "application/xml"),
                  201);
        // A CalDAV resource is a complete calendar, so each task gets its own head and tail. The
        // status 201 also shows that the resource was new.
        for (const Todo& todo : Todos())
            ASSERT_EQ(HttpRequest("PUT", m_sCollection + todo.szName, std::string(kHead) + todo.szText + kTail,
                                  "text/calendar; charset=utf-8"),
                      201)
                << m_server.Log();
    }
    void TearDown() override { m_server.Stop(); }

    CRadicaleServer m_server;
    std::string m_sCollection;
};

TEST_F(CalDavSourceImport, AddressesThatAreNoTaskCollectionAreRefused)
{
    const std::string sBase = m_server.BaseUrl();
    // The second text is again only the start of the message. The entry for the 404 breaks off
    // inside the parenthesis because what follows is left open.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {sBase + "/", "a WebDAV collection, not a calendar collection"},
        {sBase + "/team/",
         "a principal's collection, not a calendar collection; task calendars in it: " + sBase + "/team/tasks/"},
        {sBase + "/team/none/", "not found on the server (404 Not Found"},
        {sBase + "/team/tasks/01-report.ics", "a WebDAV resource, not a calendar collection"},
    };
    for (const auto& [sUrl, sWhat] : cases) {
        SCOPED_TRACE(sUrl);
        const testhost::RunResult r = Import("--yes --from " + Quote(sUrl) + " -o out.json");
        EXPECT_EQ(r.nExit, 2);
        EXPECT_EQ(r.sErr.rfind("taskhost: error: --from " + sUrl + ": " + sWhat, 0), 0u) << r.sErr;
        EXPECT_EQ(std::count(r.sErr.begin(), r.sErr.end(), '\n'), 1) << r.sErr;
        EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.json")));
    }
}

TEST_F(CalDavSourceImport, ACollectionGivesTheSameTasksAsTheFileAndLosesThemOnRemoval)
{
    WriteFile(m_dir.File("tasks.ics"), Calendar(true));
    const testhost::RunResult fromFile = Import("--yes --keep --from tasks.ics");
    const testhost::RunResult fromServer = Import("--yes --from " + Quote(m_sCollection));
    ExpectTheTwoTasks(fromServer);
    // Equal text, not just equal tasks: fields, order and layout may not depend on where the tasks
    // came from.
    EXPECT_EQ(fromServer.sOut, fromFile.sOut);

    // Imported twice into a list: no task twice.
    WriteFile(m_dir.File("list.json"), "{}");
    // The list begins as an empty object without a tasks array, so the import has to create it,
    // and the ids start at 1.
    ASSERT_EQ(Import("--yes --from " + Quote(m_sCollection) + " --into list.json").nExit, 0);
    const testhost::RunResult again = Import("--yes --from " + Quote(m_sCollection) + " --into list.json");
    ASSERT_EQ(again.nExit, 0) << again.sErr;
    EXPECT_EQ(again.sOut, "added no task to list.json, and updated 2 tasks, ids 1, 2 (2 tasks in all)\n");

    ExpectTheTwoTasks(Import("--yes --remove --from " + Quote(m_sCollection)),
                      "removed 2 tasks from " + m_sCollection + "\n");
    const testhost::RunResult after = Import("--yes --from " + Quote(m_sCollection));
    ASSERT_EQ(after.nExit, 0) << after.sErr;
    // The collection itself is still there and can be read; only its tasks are gone.
    EXPECT_TRUE(nlohmann::json::parse(after.sOut)["tasks"].empty()) << after.sOut;
}

// A loopback relay in front of the CalDAV server that lets a test act at the moment a request
// passes: each connection carries one request, forwarded with "Connection: close", and the answer
// goes back as it came. When the server cannot be reached the client's connection is closed
// without an answer.
class CHttpRelay {
public:
    using Hook = std::function<void(const std::string& sMethod, const std::string& sPath)>;

    // The port in addr stays 0, so the system picks a free one and getsockname reads it back. If a
    // step fails, no thread starts and Port() stays 0, which the caller has to check.
    CHttpRelay(int nUpstreamPort, Hook hook) : m_nUpstreamPort(nUpstreamPort), m_hook(std::move(hook))
    {
        m_fdListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLen = sizeof addr;
        if (m_fdListen < 0 || ::bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_fdListen, 8) != 0 ||
            ::getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
            return;
        m_nPort = ntohs(addr.sin_port);
        // Started as the last step, when the socket and all members that Serve() uses are ready.
        m_thread = std::thread([this] { Serve(); });
    }
    // The thread is joined before the socket is closed, so Serve() cannot poll a descriptor that
    // is closed or already used for something else. A request in progress is finished first.
    ~CHttpRelay()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fdListen >= 0)
            ::close(m_fdListen);
    }
    // The thread holds a pointer to this object, and the object owns a socket, so it must not be
    // copied.
    CHttpRelay(const CHttpRelay&) = delete;
    CHttpRelay& operator=(const CHttpRelay&) = delete;

    int Port() const { return m_nPort; }

private:
    // send may take only part of the data, so it goes on from where the last call stopped.
    // MSG_NOSIGNAL turns a connection closed by the other side into a false result instead of a
    // SIGPIPE that would end the test program.
    static bool SendAll(int fd, const std::string& s)
    {
        for (std::size_t n = 0; n < s.size();) {
            const ssize_t k = ::send(fd, s.data() + n, s.size() - n, MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            n += static_cast<std::size_t>(k);
        }
        return true;
    }
    // Handles one connection after another on a single thread, so the hook never runs twice at the
    // same time and sees the requests in the order they arrive.
    void Serve()
    {
        while (!m_bStop) {
            pollfd pfd{m_fdListen, POLLIN, 0};
            // Waits at most 100 ms at a time, so that m_bStop is noticed even when no client
            // connects.
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Relay(fd);
            ::close(fd);
        }
    }
    // Reads the whole request, calls the hook and only then contacts the server. The order
    // matters: what the hook changes on the server is in effect before this request gets there.
    void Relay(int fd)
    {
        std::string sIn;
        char buf[65536];
        std::size_t nHeaderEnd;
        // The header ends at the first empty line. One recv may bring less than that or already
        // part of the body, so everything read is kept in sIn.
        while ((nHeaderEnd = sIn.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            sIn.append(buf, static_cast<std::size_t>(n));
        }
        // Two of the four characters are kept, so the last header line still has its line end.
        std::string sHead = sIn.substr(0, nHeaderEnd + 2);
        std::size_t nLength = 0;
        std::string sForward;
        std::istringstream lines(sHead);
        for (std::string sLine; std::getline(lines, sLine);) {
            // getline splits at the line feed and leaves the carriage return, which is put back
            // when the line is forwarded.
            if (!sLine.empty() && sLine.back() == '\r')
                sLine.pop_back();
            // Header names may come in any case. The lower-case copy is for comparing only; the
            // line itself is forwarded as it came.
            std::string sLower = sLine;
            std::transform(sLower.begin(), sLower.end(), sLower.begin(), ::tolower);
            // 15 is the length of the name with its colon, and stoul skips the space after it.
            // Without this header the length stays 0 and no body is awaited.
            if (sLower.rfind("content-length:", 0) == 0)
                nLength = std::stoul(sLine.substr(15));
            if (sLower.rfind("connection:", 0) != 0 && !sLine.empty())
                sForward += sLine + "\r\n";
        }
        // With the header ending at 100 and a length of 20, it reads until 124 bytes are there:
        // 100, the 4 characters of the empty line and the body.
        while (sIn.size() < nHeaderEnd + 4 + nLength) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            sIn.append(buf, static_cast<std::size_t>(n));
        }
        // For "DELETE /team/tasks/02-milk.ics HTTP/1.1" the method ends at position 6, so the path
        // starts at 7 and runs to the next space.
        const std::string sMethod = sHead.substr(0, sHead.find(' '));
        const std::size_t nPathStart = sHead.find(' ') + 1;
        m_hook(sMethod, sHead.substr(nPathStart, sHead.find(' ', nPathStart) - nPathStart));
        // The client's own Connection line was left out above, so the server sees only this one.
        // It also supplies the empty line that ends the header.
        sForward += "Connection: close\r\n\r\n" + sIn.substr(nHeaderEnd + 4);

        const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(m_nUpstreamPort));
        if (up < 0 || ::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !SendAll(up, sForward)) {
            if (up >= 0)
                ::close(up);
            return;
        }
        std::string sAnswer;
        // Reads until the server closes the connection, which the Connection: close header asks it
        // to do. The answer therefore needs no parsing for its length.
        for (ssize_t n; (n = ::recv(up, buf, sizeof buf, 0)) > 0;)
            sAnswer.append(buf, static_cast<std::size_t>(n));
        ::close(up);
        SendAll(fd, sAnswer);
    }

    int m_nUpstreamPort;
    Hook m_hook;
    int m_fdListen = -1;
    int m_nPort = 0;
    // Set by the thread that destroys the relay and read by the serving thread, so it has to be
    // atomic.
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

int PortOf(const std::string& sBaseUrl) { return std::stoi(sBaseUrl.substr(sBaseUrl.rfind(':') + 1)); }

// The removals are made once the output is written, from the last task up; a task whose ETag
// changed before its DELETE, or whose DELETE finds the server gone, stays and is named, while the
// output keeps every imported task.
TEST_F(CalDavSourceImport, ADeleteRefusedOrUnansweredKeepsItsTaskAndNamesIt)
{
    // The same UID as the report with another title: stored under the same name, it replaces the
    // resource and so gives it a new ETag.
    const std::string sChanged = std::string(kHead) +
                                 "BEGIN:VTODO\r\nUID:report\r\nDTSTAMP:20240102T080000Z\r\n"
                                 "SUMMARY:write the report today\r\nEND:VTODO\r\n" +
                                 kTail;
    // Each pass first puts both tasks back. The PUT may replace a resource or create one again, so
    // any status from 200 to 299 is accepted there.
    for (const bool bStopServer : {false, true}) {
        SCOPED_TRACE(bStopServer ? "the server stopped" : "the task changed");
        // Both tasks as they were at first.
        for (const Todo& todo : Todos())
            ASSERT_EQ(HttpRequest("PUT", m_sCollection + todo.szName, std::string(kHead) + todo.szText + kTail,
                                  "text/calendar; charset=utf-8") /
                          100,
                      2);
        // The milk is deleted first (the higher position); just before, the report changes or the
        // server goes.
        CHttpRelay relay(PortOf(m_server.BaseUrl()), [&](const std::string& sMethod, const std::string& sPath) {
            // The hook sees the listing requests too and lets them pass. It runs on the relay's
            // thread while taskhost waits for its answer.
            if (sMethod != "DELETE")
                return;
            // Changed now, after the listing: a change made earlier would simply be imported and
            // then removed. The PUT goes straight to the server, not through the relay, which is
            // busy with this request.
            if (!bStopServer && sPath.find("02-milk") != std::string::npos)
                HttpRequest("PUT", m_sCollection + Todos()[0].szName, sChanged, "text/calendar; charset=utf-8");
            // Waits for the DELETE of the report, so the milk's removal has already been answered.
            // The relay then fails to connect and closes the client's connection.
            if (bStopServer && sPath.find("01-report") != std::string::npos)
                m_server.Stop();
        });
        ASSERT_NE(relay.Port(), 0);
        const std::string sViaRelay = "http://127.0.0.1:" + std::to_string(relay.Port()) + "/team/tasks/";
        // Without this the second pass could find the output of the first and take it for its own.
        std::filesystem::remove(m_dir.File("out.json"));
        const testhost::RunResult r = Import("--yes --remove --from " + Quote(sViaRelay) + " -o out.json");
        // The import itself worked and wrote its output, yet a task that could not be removed
        // makes the status 1.
        EXPECT_EQ(r.nExit, 1) << r.sErr;
        EXPECT_NE(r.sErr.find("\"write report\" stayed in it"), std::string::npos) << r.sErr;
        EXPECT_NE(r.sErr.find(bStopServer ? "cannot be reached" : "was changed on the CalDAV server"), std::string::npos)
            << r.sErr;
        EXPECT_NE(r.sErr.find("1 task of 2 stayed in " + sViaRelay), std::string::npos) << r.sErr;
        // Both tasks are in the output even though only one left the server.
        EXPECT_EQ(r.sOut, "wrote out.json (2 tasks)\nremoved 1 task from " + sViaRelay + "\n");
        EXPECT_EQ(nlohmann::json::parse(ReadFile(m_dir.File("out.json")))["tasks"].size(), 2u);
        if (bStopServer) {
            ASSERT_EQ(m_server.Start(), "");
        }
        // Built again from the running server, so the checks below and the next pass use its
        // present address after a restart.
        m_sCollection = m_server.BaseUrl() + "/team/tasks/";
        // Asks the server itself, so the result does not rest on what taskhost reported.
        EXPECT_EQ(HttpRequest("GET", m_sCollection + Todos()[0].szName, "", ""), 200) << "the report stayed";
        EXPECT_EQ(HttpRequest("GET", m_sCollection + Todos()[1].szName, "", ""), 404) << "the milk went";
    }
}

// Against a server that asks for a password, behind a proxy that keeps connections open: the
// check, the listing and every removal go over one connection, each with the credentials on
// its first try; LOCALHOST in capitals is this machine all the same.
TEST(CalDavConnection, OneConnectionAndCredentialsWithTheFirstRequest)
{
    if (CRadicaleServer::FindProgram().empty())
        GTEST_SKIP() << "radicale is not installed; the CalDAV connection is not tested";
    CRadicaleServer server;
    // This server is started with a user and password, so the requests that prepare it need them
    // too. That is why the test does not use the fixture, whose server is started without.
    ASSERT_EQ(server.Start("ann", "s3cret-pw"), "");
    const std::string sCollection = server.BaseUrl() + "/ann/tasks/";
    ASSERT_EQ(HttpRequest("MKCALENDAR", sCollection, "", "", "ann:s3cret-pw"), 201) << server.Log();
    for (const Todo& todo : Todos())
        ASSERT_EQ(HttpRequest("PUT", sCollection + todo.szName, std::string(kHead) + todo.szText + kTail,
                              "text/calendar; charset=utf-8", "ann:s3cret-pw"),
                  201);
    CKeepAliveProxy proxy;
    ASSERT_EQ(proxy.Start(server.Port()), "");
    testpaths::ScratchDir dir;
    // The address leads to the proxy, not to the server, so that every request of the run is
    // recorded.
    const std::string sUrl = "http://LOCALHOST:" + std::to_string(proxy.Port()) + "/ann/tasks/";
    const testhost::RunResult r =
        RunHost(dir, "import outlooktasks --yes --remove --from " + Quote(sUrl),
                "-u TASKCONV_SERVER_REGISTRY -u XDG_CONFIG_HOME TASKCONV_CALDAV_USER=ann "
                "TASKCONV_CALDAV_PASSWORD=s3cret-pw HOME=. TZ=UTC TASKHOST_CONFIG_DIR=config");
    ExpectTheTwoTasks(r, "removed 2 tasks from " + sUrl + "\n");
    // Stopped before its records are read, so that they are complete.
    proxy.Stop();
    EXPECT_EQ(proxy.Connections(), 1);
    const std::vector<std::string> requests = proxy.Requests();
    // One PROPFIND, one REPORT and a DELETE for each of the two tasks. A first try without
    // credentials, refused and repeated, would raise the count.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "PROPFIND /ann/tasks/ HTTP/1.1");
    EXPECT_EQ(requests[1], "REPORT /ann/tasks/ HTTP/1.1");
    // Only the beginning is compared, since which task goes first is not the matter here.
    EXPECT_EQ(requests[2].rfind("DELETE /ann/tasks/", 0), 0u);
    // Four entries, all true: each request carried credentials. The parentheses matter, because
    // they mean a count and a value, while braces would list elements.
    EXPECT_EQ(proxy.Authorized(), std::vector<bool>(4, true));
}

}  // namespace
