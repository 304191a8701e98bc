#include "CalDavStore.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ICalendarFileStore.h"
#include "KeepAliveProxy.h"
#include "RadicaleServer.h"
#include "CalendarText.h"
#include "ScopedTimeZone.h"
#include "StoredTaskText.h"
#include "TestPaths.h"

using outlookserver::CCalDavStore;
using outlookserver::CICalendarFileStore;
using outlookserver::CTaskStoreError;
using outlookserver::StoredTask;

namespace {

struct TodoResource {
    const char* szName;  // its name in the collection; the names sort in the list's order
    std::string sTodo;
};

// Tasks that use every mapped property between them.
std::vector<TodoResource> Tasks()
{
    return {
        {"01-plan.ics", "BEGIN:VTODO\r\nUID:plan\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Plan\\, "
                        "then review\r\nDESCRIPTION:Line one\\nLine two\r\n"
                        "CATEGORIES:Work,Home\r\nCATEGORIES:Urgent\r\nPRIORITY:2\r\n"
                        "ATTENDEE;CN=Ann Owner:mailto:ann@example.org\r\n"
                        "ORGANIZER:mailto:boss@example.org\r\n"
                        "DUE;TZID=Test/PlusFiveThirty:20240701T120000\r\n"
                        "DTSTART;TZID=America/New_York:20240310T120000\r\nEND:VTODO\r\n"},
        {"02-done.ics", "BEGIN:VTODO\r\nUID:done\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Done\r\n"
                        "COMPLETED:20240331T010000Z\r\nCREATED:20240101T100000Z\r\n"
                        "LAST-MODIFIED:20240331T010000Z\r\nPRIORITY:8\r\nEND:VTODO\r\n"},
        {"03-day.ics", "BEGIN:VTODO\r\nUID:day\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Day\r\n"
                       "DUE;VALUE=DATE:20240331\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n"},
    };
}

class CalDavStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (CRadicaleServer::FindProgram().empty())
            GTEST_SKIP() << "radicale is not installed; the CalDAV store is not tested";
        const std::string sError = m_server.Start();
        ASSERT_EQ(sError, "");
        m_sCollection = m_server.BaseUrl() + "/test/tasks/";
        ASSERT_EQ(HttpRequest("MKCOL", m_server.BaseUrl() + "/test/", "", ""), 201);
        ASSERT_EQ(HttpRequest("MKCALENDAR", m_sCollection,
                              "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" "
                              "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
                              "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                              "</C:supported-calendar-component-set></D:prop></D:set>"
                              "</C:mkcalendar>",
                              "application/xml"),
                  201);
        // Put in reverse, so that the listing's order is the hrefs' and not the insertion's.
        const std::vector<TodoResource> tasks = Tasks();
        for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
            ASSERT_EQ(Put(it->szName, Calendar(it->sTodo)), 201) << m_server.Log();
    }
    void TearDown() override { m_server.Stop(); }

    long Put(const std::string& sName, const std::string& sCalendar)
    {
        return HttpRequest("PUT", m_sCollection + sName, sCalendar, "text/calendar; charset=utf-8");
    }

    CRadicaleServer m_server;
    std::string m_sCollection;
};

std::string RemoveError(outlookserver::ITaskStore& store, const StoredTask& task)
{
    try {
        store.RemoveTask(task);
    } catch (const CTaskStoreError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(CalDavStoreTest, ListsTheSameTasksAsTheFileOfTheSameTodos)
{
    CScopedTimeZone zone("Europe/Berlin");
    testpaths::ScratchDir dir;
    std::string sTodos;
    for (const TodoResource& r : Tasks())
        sTodos += r.sTodo;
    testpaths::WriteFile(dir.File("tasks.ics"), Calendar(sTodos));
    const std::vector<StoredTask> fromFile = CICalendarFileStore(dir.File("tasks.ics")).FetchTasks();

    CCalDavStore store(m_sCollection);
    const std::vector<StoredTask> fromServer = store.FetchTasks();
    ASSERT_EQ(fromServer.size(), 3u);
    EXPECT_EQ(TasksText(fromServer), TasksText(fromFile));
    EXPECT_EQ(fromServer[0].sCategories, "Work, Home, Urgent");
}

TEST_F(CalDavStoreTest, RemovesATaskAndListsAfresh)
{
    CCalDavStore store(m_sCollection);
    const std::vector<StoredTask> before = store.FetchTasks();
    ASSERT_EQ(before.size(), 3u);
    store.RemoveTask(before[1]);
    const std::vector<StoredTask> after = store.FetchTasks();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].sEntryID, "plan");
    EXPECT_EQ(after[1].sEntryID, "day");
    // Already gone: reported, not taken for done.
    EXPECT_NE(RemoveError(store, before[1]).find("no longer"), std::string::npos);
}

TEST_F(CalDavStoreTest, ATaskChangedSinceTheListingIsNotRemoved)
{
    CCalDavStore store(m_sCollection);
    const std::vector<StoredTask> tasks = store.FetchTasks();
    ASSERT_EQ(tasks.size(), 3u);
    ASSERT_EQ(Put("02-done.ics", Calendar("BEGIN:VTODO\r\nUID:done\r\nDTSTAMP:20240102T080000Z\r\n"
                                          "SUMMARY:Done and reopened\r\nEND:VTODO\r\n")),
              201);
    const std::string sError = RemoveError(store, tasks[1]);
    EXPECT_NE(sError.find("412"), std::string::npos) << sError;
    EXPECT_NE(sError.find("changed"), std::string::npos) << sError;
    const std::vector<StoredTask> now = store.FetchTasks();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[1].sSubject, "Done and reopened");
}

TEST_F(CalDavStoreTest, AMissingCollectionIsReportedWithTheStatus)
{
    CCalDavStore store(m_server.BaseUrl() + "/test/none/");
    try {
        store.FetchTasks();
        ADD_FAILURE() << "listed";
    } catch (const CTaskStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("404"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("/test/none/"), std::string::npos) << e.what();
    }
}

TEST(CalDavStoreNoServerTest, AServerThatIsNotRunningIsReported)
{
    const int nPort = CRadicaleServer::FreePort();
    ASSERT_NE(nPort, 0);
    const std::string sUrl = "http://127.0.0.1:" + std::to_string(nPort) + "/tasks/";
    CCalDavStore store(sUrl);
    try {
        store.FetchTasks();
        ADD_FAILURE() << "listed";
    } catch (const CTaskStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be reached"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(sUrl), std::string::npos) << e.what();
    }
    StoredTask task;
    task.sLocator = sUrl + "a.ics\n\"etag\"";
    EXPECT_NE(RemoveError(store, task).find("cannot be reached"), std::string::npos);
}

TEST(CalDavStoreNoServerTest, APasswordInTheAddressIsRefusedAndNotShown)
{
    CCalDavStore store("https://ann:secret-word@127.0.0.1:1/tasks/");
    try {
        store.FetchTasks();
        ADD_FAILURE() << "listed";
    } catch (const CTaskStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("secret-word"), std::string::npos) << e.what();
    }
}

std::string FetchError(CCalDavStore& store)
{
    try {
        store.FetchTasks();
    } catch (const CTaskStoreError& e) {
        return e.what();
    }
    return "(no error)";
}

// What a server answers instead of a listing, as the person reads it: a redirection names where
// to, the server's own sentence is not given a second full stop.
TEST(CalDavStoreAnswerTest, RedirectionsNameTheirLocationAndTextsEndInOneFullStop)
{
    struct Case {
        std::string sAnswer;
        std::string sExpected;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 301 Moved Permanently\r\nLocation: https://dav.example.org/ann/tasks/\r\n"
         "Content-Length: 0\r\n\r\n",
         "answered the calendar query with 301 Moved Permanently (Location: https://dav.example.org/ann/tasks/)."},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 14\r\n\r\n"
         "Access denied.",
         "refused the calendar query: 401 Unauthorized: Access denied. The credentials come from "
         "TASKCONV_CALDAV_USER and TASKCONV_CALDAV_PASSWORD, else from ~/.netrc."},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nNot found.",
         "answered the calendar query with 404 Not Found: Not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sAnswer);
        CCannedHttpServer server(c.sAnswer);
        CCalDavStore store("http://127.0.0.1:" + std::to_string(server.Port()) + "/ann/tasks/");
        const std::string sError = FetchError(store);
        EXPECT_NE(sError.find(c.sExpected), std::string::npos) << sError;
        EXPECT_EQ(sError.back(), '.') << sError;
        EXPECT_EQ(sError.find(".."), std::string::npos) << sError;
    }
    CCannedHttpServer moved(cases[0].sAnswer);
    EXPECT_EQ(CCalDavStore::WhyNotACollection("http://127.0.0.1:" + std::to_string(moved.Port()) + "/ann/tasks/"),
              "not a calendar collection: the server answered 301 Moved Permanently (Location: "
              "https://dav.example.org/ann/tasks/)");
}

// A server whose certificate the system does not know: the failure says how to trust its CA.
TEST(CalDavStoreAnswerTest, AnUnverifiedCertificateNamesTheCaFileVariable)
{
    if (std::system("openssl version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not installed; no TLS server to test with";
    testpaths::ScratchDir dir;
    const std::string sKey = dir.File("key.pem"), sCert = dir.File("cert.pem");
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" +
                           sKey + "' -out '" + sCert + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const int nPort = CRadicaleServer::FreePort();
    ASSERT_NE(nPort, 0);
    // A TLS server of the test's own, stopped with its process group.
    const std::string sPidFile = dir.File("pid");
    ASSERT_EQ(std::system(("setsid sh -c 'echo $$ >\"" + sPidFile +
                           "\"; exec openssl s_server -quiet -www -accept " + std::to_string(nPort) + " -cert \"" +
                           sCert + "\" -key \"" + sKey + "\"' </dev/null >/dev/null 2>&1 &")
                              .c_str()),
              0);
    std::string sWhy;
    for (int i = 0; i < 100; ++i) {
        sWhy = CCalDavStore::WhyNotACollection("https://localhost:" + std::to_string(nPort) + "/ann/tasks/");
        if (sWhy.find("Connection refused") == std::string::npos &&
            sWhy.find("Couldn't connect") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(sWhy.find("TASKCONV_CALDAV_CA_FILE"), std::string::npos) << sWhy;
    // Trusted through the variable, the certificate passes (the test server answers no CalDAV
    // request, so a short wait ends the call).
    ::setenv("TASKCONV_CALDAV_CA_FILE", sCert.c_str(), 1);
    ::setenv("TASKCONV_CALDAV_TIMEOUT", "2", 1);
    const std::string sTrusted =
        CCalDavStore::WhyNotACollection("https://localhost:" + std::to_string(nPort) + "/ann/tasks/");
    ::unsetenv("TASKCONV_CALDAV_CA_FILE");
    ::unsetenv("TASKCONV_CALDAV_TIMEOUT");
    EXPECT_EQ(sTrusted.find("TASKCONV_CALDAV_CA_FILE"), std::string::npos) << sTrusted;
    EXPECT_EQ(sTrusted.find("certificate"), std::string::npos) << sTrusted;
    const std::string sPid = testpaths::ReadFile(sPidFile);
    if (const int nPid = std::atoi(sPid.c_str()); nPid > 0)
        ::kill(-nPid, SIGTERM);
}

// Whether a password may go in clear is decided by the address connected to; names never count.
TEST(CalDavStoreNoServerTest, OnlyAddressesOfThisMachineAreLoopback)
{
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.255.3.4", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"localhost", false},
        {"127.attacker.example", false},
        {"", false},
        {"fe80::1", false},
        {"0.0.0.0", false},
    };
    for (const auto& [szIp, bLoopback] : cases)
        EXPECT_EQ(CCalDavStore::IsLoopbackAddress(szIp), bLoopback) << szIp;
}

}  // namespace
