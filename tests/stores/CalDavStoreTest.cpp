#include "CalDavStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ICalendarFileStore.h"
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

}  // namespace
