// The CalDAV store against a server that answers what the test makes it answer: hrefs outside
// the collection, ETags that would match anything, calendar data made to break the parser, time
// zones that are paths. The server (hostile_caldav.py, on loopback) logs what reached it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CalDavStore.h"
#include "RadicaleServer.h"
#include "ScopedTimeZone.h"
#include "StoredTaskText.h"
#include "TestPaths.h"

using outlookserver::CCalDavStore;
using outlookserver::CTaskStoreError;
using outlookserver::StoredTask;

namespace {

class CHostileServer {
public:
    ~CHostileServer() { Stop(); }

    std::string Start()
    {
        m_nPort = CRadicaleServer::FreePort();
        if (m_nPort == 0)
            return "no free loopback port";
        Answer("");
        m_pid = ::fork();
        if (m_pid < 0)
            return "fork failed";
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::execlp("python3", "python3", HOSTILE_CALDAV_SCRIPT, std::to_string(m_nPort).c_str(),
                     m_dir.File("answer.xml").c_str(), m_dir.File("log.jsonl").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(m_pid, m_pid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (CanConnect())
                return std::string();
            int nStatus = 0;
            if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
                m_pid = -1;
                return "the server exited at start";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "the server did not start listening";
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, SIGTERM);
        int nStatus = 0;
        ::waitpid(m_pid, &nStatus, 0);
        m_pid = -1;
    }

    std::string Url(const std::string& sPath) const
    {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + sPath;
    }
    int Port() const { return m_nPort; }
    // The multistatus every REPORT gets from now on.
    void Answer(const std::string& sXml) { testpaths::WriteFile(m_dir.File("answer.xml"), sXml); }
    // What reached the server, one JSON line a request.
    std::string Log() const
    {
        return std::filesystem::exists(m_dir.Path() / "log.jsonl") ? testpaths::ReadFile(m_dir.File("log.jsonl"))
                                                                   : std::string();
    }

private:
    bool CanConnect() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bOk = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0)
            ::close(fd);
        return bOk;
    }

    testpaths::ScratchDir m_dir;
    int m_nPort = 0;
    pid_t m_pid = -1;
};

struct Resource {
    std::string sHref;
    std::string sEtag;  // "" for none
    std::string sCalendar;
};

std::string Todo(const std::string& sUid, const std::string& sMore = "")
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:" + sUid +
           "\r\nSUMMARY:Task " + sUid + "\r\n" + sMore + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

std::string Multistatus(const std::vector<Resource>& resources)
{
    std::string s = "<?xml version=\"1.0\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
                    "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n";
    for (const Resource& r : resources) {
        s += "<d:response><d:href>" + r.sHref + "</d:href><d:propstat><d:prop>";
        if (!r.sEtag.empty())
            s += "<d:getetag>" + r.sEtag + "</d:getetag>";
        s += "<c:calendar-data>" + r.sCalendar +
             "</c:calendar-data></d:prop>"
             "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>\n";
    }
    return s + "</d:multistatus>\n";
}

std::string RemoveError(CCalDavStore& store, const StoredTask& task)
{
    try {
        store.RemoveTask(task);
    } catch (const CTaskStoreError& e) {
        return e.what();
    }
    return "(no error)";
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

class HostileCalDav : public testing::Test {
protected:
    void SetUp() override
    {
        if (::system("python3 -c '' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3 is not installed; the hostile server is not run";
        ASSERT_EQ(m_server.Start(), "");
        ::unsetenv("TASKCONV_CALDAV_USER");
        ::unsetenv("TASKCONV_CALDAV_PASSWORD");
    }
    CHostileServer m_server;
};

TEST_F(HostileCalDav, OnlyHrefsStrictlyInsideTheCollectionAreListedOrDeleted)
{
    const std::string sOtherPort = "http://127.0.0.1:" + std::to_string(m_server.Port() + 1);
    m_server.Answer(Multistatus({
        {"/cal/tasks/good.ics", "\"e1\"", Todo("good")},
        {"/other-user/calendar/important.ics", "\"e2\"", Todo("other-user")},
        {"../../", "\"e3\"", Todo("up-two")},
        {"/", "\"e4\"", Todo("root")},
        {"/cal/tasks/", "\"e5\"", Todo("the-collection-itself")},
        {"/cal/tasks/%2e%2e/%2E%2E/x.ics", "\"e6\"", Todo("encoded-dots")},
        {"/cal/tasksmore/x.ics", "\"e7\"", Todo("prefix-only")},
        {sOtherPort + "/cal/tasks/x.ics", "\"e8\"", Todo("other-port")},
        {"http://ann:pw@127.0.0.1:" + std::to_string(m_server.Port()) + "/cal/tasks/y.ics", "\"e9\"",
         Todo("user-info")},
    }));
    CCalDavStore store(m_server.Url("/cal/tasks/"));
    const std::vector<StoredTask> tasks = store.FetchTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].sEntryID, "good");

    // A locator no listing gave, pointing elsewhere on the server, is refused before a request.
    for (const char* szHref : {"/other-user/calendar/important.ics", "../../", "/cal/tasks/%2e%2e/x.ics"}) {
        SCOPED_TRACE(szHref);
        StoredTask forged = tasks[0];
        forged.sLocator = std::string(szHref) + "\n\"e2\"";
        EXPECT_NE(RemoveError(store, forged).find("is not the collection's"), std::string::npos)
            << RemoveError(store, forged);
    }
    EXPECT_EQ(m_server.Log().find("DELETE"), std::string::npos) << m_server.Log();

    EXPECT_EQ(RemoveError(store, tasks[0]), "(no error)");
    const std::string sLog = m_server.Log();
    EXPECT_NE(sLog.find(R"({"method": "DELETE", "path": "/cal/tasks/good.ics", "if-match": "\"e1\"")"), std::string::npos)
        << sLog;
    EXPECT_EQ(sLog.find("DELETE"), sLog.rfind("DELETE")) << sLog;
}

TEST_F(HostileCalDav, ATaskWithoutAUsableEtagIsListedButNeverDeleted)
{
    m_server.Answer(Multistatus({
        {"/cal/tasks/a.ics", "", Todo("no-etag")},
        {"/cal/tasks/b.ics", "*", Todo("wildcard")},
        {"/cal/tasks/c.ics", "\"x\", *", Todo("a-list")},
        {"/cal/tasks/d.ics", "unquoted", Todo("unquoted")},
    }));
    CCalDavStore store(m_server.Url("/cal/tasks/"));
    const std::vector<StoredTask> tasks = store.FetchTasks();
    ASSERT_EQ(tasks.size(), 4u);
    for (const StoredTask& task : tasks) {
        SCOPED_TRACE(task.sEntryID);
        const std::string sError = RemoveError(store, task);
        EXPECT_NE(sError.find("\"" + task.sSubject + "\""), std::string::npos) << sError;
        EXPECT_NE(sError.find("no usable ETag"), std::string::npos) << sError;
    }
    EXPECT_EQ(m_server.Log().find("DELETE"), std::string::npos) << m_server.Log();
}

TEST_F(HostileCalDav, CalendarDataMadeToBreakTheParserIsAClearFailure)
{
    const auto deep = [](const std::string& sBegin) {
        std::string s = "BEGIN:VCALENDAR\r\n";
        for (int i = 0; i < 100000; ++i)
            s += sBegin + "\r\n";
        return s + "END:VCALENDAR\r\n";
    };
    const struct {
        const char* szName;
        std::string sCalendar;
        const char* szWhy;
    } cases[] = {
        {"BEGIN with a parameter, deep", deep("BEGIN;X=1:VTODO"), "nested more than 32 deep"},
        {"BEGIN with a space, deep", deep("BEGIN :VTODO"), "nested more than 32 deep"},
        {"a line of 16 MiB", Todo("long", "DESCRIPTION:" + std::string(std::size_t{16} << 20, 'a') + "\r\n"),
         "larger than 4 MiB"},
        {"a line of 1 MiB", Todo("long", "DESCRIPTION:" + std::string(std::size_t{1} << 20, 'a') + "\r\n"),
         "line longer than 256 KiB"},
    };
    CCalDavStore store(m_server.Url("/cal/tasks/"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        m_server.Answer(Multistatus({{"/cal/tasks/a.ics", "\"e\"", c.sCalendar}}));
        const std::string sError = FetchError(store);
        EXPECT_NE(sError.find("/cal/tasks/a.ics"), std::string::npos) << sError.substr(0, 300);
        EXPECT_NE(sError.find(c.szWhy), std::string::npos) << sError.substr(0, 300);
    }
}

TEST_F(HostileCalDav, ATzidThatIsAPathIsFloatingTime)
{
    CScopedTimeZone zone("UTC");
    m_server.Answer(Multistatus({{"/cal/tasks/a.ics", "\"e\"",
                                  Todo("tz", "DUE;TZID=../../../../usr/share/zoneinfo/Asia/Tokyo:20240701T120000\r\n"
                                             "DTSTART;TZID=Asia/Tokyo:20240701T120000\r\n")}}));
    CCalDavStore store(m_server.Url("/cal/tasks/"));
    testing::internal::CaptureStderr();
    const std::vector<StoredTask> tasks = store.FetchTasks();
    const std::string sWarnings = testing::internal::GetCapturedStderr();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].dDueDate, LocalDate(2024, 7, 1, 12, 0, 0));
    EXPECT_EQ(tasks[0].dStartDate, LocalDate(2024, 7, 1, 3, 0, 0));
    EXPECT_NE(sWarnings.find("the DUE of the task \"tz\" has the time zone "
                             "\"../../../../usr/share/zoneinfo/Asia/Tokyo\", which is no zone name"),
              std::string::npos)
        << sWarnings;
}

TEST_F(HostileCalDav, AnAddressWithUserInformationIsRefusedAndNeverShown)
{
    const std::string sHostPort = "127.0.0.1:" + std::to_string(m_server.Port());
    // The encoded colon would reach the server as "ann:TopSecret:".
    for (const std::string& sUserInfo : {std::string("ann:TopSecret@"), std::string("ann%3ATopSecret@"),
                                         std::string("ann@"), std::string("%61nn:TopSecret@")}) {
        SCOPED_TRACE(sUserInfo);
        CCalDavStore store("http://" + sUserInfo + sHostPort + "/cal/tasks/");
        const std::string sError = FetchError(store);
        EXPECT_NE(sError.find("carries user information"), std::string::npos) << sError;
        EXPECT_EQ(sError.find("TopSecret"), std::string::npos) << sError;
        EXPECT_EQ(sError.find("ann"), std::string::npos) << sError;
    }
    // Nor does an address that is no URL show what stands before the host.
    for (const std::string& sUrl : {"http://ann:TopSecret@" + sHostPort + ":x/cal/tasks/",
                                    "http://ann:TopSecret@ann@" + sHostPort + "/cal/tasks/"}) {
        CCalDavStore broken(sUrl);
        const std::string sError = FetchError(broken);
        EXPECT_NE(sError, "(no error)");
        EXPECT_EQ(sError.find("TopSecret"), std::string::npos) << sError;
    }
    EXPECT_EQ(m_server.Log(), "");
}

}  // namespace
