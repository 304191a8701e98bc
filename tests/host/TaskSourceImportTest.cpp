// taskhost import outlooktasks --from an iCalendar file or a CalDAV collection, run as a person
// runs it against the stand-in server library that a registry file names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
#include "RadicaleServer.h"
#include "TestPaths.h"

namespace {

using testhost::Quote;
using testhost::RunHost;
using testpaths::ReadFile;
using testpaths::WriteFile;

const char* const kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Tasks//EN\r\n"
                          "X-WR-CALNAME:Team\r\n";
const char* const kEvent = "BEGIN:VEVENT\r\nUID:meeting\r\nDTSTAMP:20240102T080000Z\r\n"
                           "DTSTART:20240105T090000Z\r\nSUMMARY:Weekly meeting\r\nEND:VEVENT\r\n";
const char* const kTail = "END:VCALENDAR\r\n";

struct Todo {
    const char* szName;  // its resource name in a collection; the names sort in the file's order
    const char* szText;
};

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

class TaskSourceImport : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_dir.File("servers.ini"),
                  "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    }

    // The import with the registry and the configuration folder inside the scratch folder, no
    // credentials of the person running the tests.
    testhost::RunResult Import(const std::string& sArgs)
    {
        return RunHost(m_dir, "import outlooktasks " + sArgs,
                       "-u TASKCONV_CALDAV_USER -u TASKCONV_CALDAV_PASSWORD HOME=. TZ=UTC "
                       "TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config");
    }

    testpaths::ScratchDir m_dir;
};

// What the two VTODOs become in the host's task list; sErr what the run says beside it (the
// removal it made).
void ExpectTheTwoTasks(const testhost::RunResult& r, const std::string& sErr = "")
{
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sErr, sErr);
    const nlohmann::json doc = nlohmann::json::parse(r.sOut);
    ASSERT_EQ(doc["tasks"].size(), 2u) << r.sOut;
    // The dialog's list is sorted; the tasks come in its order.
    const nlohmann::json& milk = doc["tasks"][0];
    EXPECT_EQ(milk["title"], "Buy milk");
    EXPECT_EQ(milk["allocatedTo"], nlohmann::json::array({"Anna"}));
    EXPECT_EQ(milk["comments"], "Two litres");
    EXPECT_EQ(milk["doneDate"], "2024-01-03T10:00:00+00:00");
    EXPECT_EQ(milk["externalId"], "milk");
    const nlohmann::json& report = doc["tasks"][1];
    EXPECT_EQ(report["title"], "write report");
    EXPECT_EQ(report["priority"], 10);
    EXPECT_EQ(report["dueDate"], "2024-07-01T00:00:00+00:00");
    EXPECT_EQ(report["category"], "Work");
    EXPECT_EQ(report["externalId"], "report");
    EXPECT_FALSE(report.contains("doneDate"));
}

TEST_F(TaskSourceImport, AnICalendarFileGivesItsTasksInAnyCaseOfItsExtension)
{
    for (const char* szName : {"tasks.ics", "TASKS.ICS", "Team.Ics"}) {
        SCOPED_TRACE(szName);
        WriteFile(m_dir.File(szName), Calendar(true));
        ExpectTheTwoTasks(Import("--yes --keep --from " + Quote(szName)));
        EXPECT_EQ(ReadFile(m_dir.File(szName)), Calendar(true));
    }
    const testhost::RunResult r = Import("--yes --from tasks.ics -o out.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "wrote out.json (2 tasks)\n");
}

TEST_F(TaskSourceImport, RemovalTakesTheTasksOutOfTheFileAndKeepsTheRest)
{
    WriteFile(m_dir.File("tasks.ics"), Calendar(true));
    ExpectTheTwoTasks(Import("--yes --remove --from tasks.ics"), "removed 2 tasks from tasks.ics\n");
    EXPECT_EQ(ReadFile(m_dir.File("tasks.ics")), Calendar(false));
    const testhost::RunResult again = Import("--yes --from tasks.ics");
    ASSERT_EQ(again.nExit, 0) << again.sErr;
    EXPECT_TRUE(nlohmann::json::parse(again.sOut)["tasks"].empty());
}

TEST_F(TaskSourceImport, AMalformedFileIsShownLeftAloneAndTheImportFails)
{
    const std::string sBroken = std::string(kHead) + "BEGIN:VTODO\r\nUID:x\r\nSUMMARY:never ended\r\n" + kTail;
    WriteFile(m_dir.File("broken.ics"), sBroken);
    const testhost::RunResult r = Import("--yes --remove --from broken.ics -o out.json");
    EXPECT_EQ(r.nExit, 1);
    EXPECT_NE(r.sErr.find("taskhost: Error: The task file \"broken.ics\" does not parse"), std::string::npos)
        << r.sErr;
    EXPECT_NE(r.sErr.find("taskhost: error: outlooktasks could not import its tasks"), std::string::npos) << r.sErr;
    EXPECT_EQ(ReadFile(m_dir.File("broken.ics")), sBroken);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.json")));
}

class CalDavSourceImport : public TaskSourceImport {
protected:
    void SetUp() override
    {
        TaskSourceImport::SetUp();
        if (CRadicaleServer::FindProgram().empty())
            GTEST_SKIP() << "radicale is not installed; the import from a CalDAV collection is not tested";
        ASSERT_EQ(m_server.Start(), "");
        m_sCollection = m_server.BaseUrl() + "/team/tasks/";
        ASSERT_EQ(HttpRequest("MKCOL", m_server.BaseUrl() + "/team/", "", ""), 201);
        ASSERT_EQ(HttpRequest("MKCALENDAR", m_sCollection,
                              "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" "
                              "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
                              "<C:supported-calendar-component-set><C:comp name=\"VTODO\"/>"
                              "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>",
                              "application/xml"),
                  201);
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

TEST_F(CalDavSourceImport, ACollectionGivesTheSameTasksAsTheFileAndLosesThemOnRemoval)
{
    WriteFile(m_dir.File("tasks.ics"), Calendar(true));
    const testhost::RunResult fromFile = Import("--yes --keep --from tasks.ics");
    const testhost::RunResult fromServer = Import("--yes --from " + Quote(m_sCollection));
    ExpectTheTwoTasks(fromServer);
    EXPECT_EQ(fromServer.sOut, fromFile.sOut);

    ExpectTheTwoTasks(Import("--yes --remove --from " + Quote(m_sCollection)),
                      "removed 2 tasks from " + m_sCollection + "\n");
    const testhost::RunResult after = Import("--yes --from " + Quote(m_sCollection));
    ASSERT_EQ(after.nExit, 0) << after.sErr;
    EXPECT_TRUE(nlohmann::json::parse(after.sOut)["tasks"].empty()) << after.sOut;
}

// A loopback relay in front of the CalDAV server that lets a test act at the moment a request
// passes: each connection carries one request, forwarded with "Connection: close", and the answer
// goes back as it came. When the server cannot be reached the client's connection is closed
// without an answer.
class CHttpRelay {
public:
    using Hook = std::function<void(const std::string& sMethod, const std::string& sPath)>;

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
        m_thread = std::thread([this] { Serve(); });
    }
    ~CHttpRelay()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fdListen >= 0)
            ::close(m_fdListen);
    }
    CHttpRelay(const CHttpRelay&) = delete;
    CHttpRelay& operator=(const CHttpRelay&) = delete;

    int Port() const { return m_nPort; }

private:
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
    void Serve()
    {
        while (!m_bStop) {
            pollfd pfd{m_fdListen, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0)
                continue;
            const int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Relay(fd);
            ::close(fd);
        }
    }
    void Relay(int fd)
    {
        std::string sIn;
        char buf[65536];
        std::size_t nHeaderEnd;
        while ((nHeaderEnd = sIn.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            sIn.append(buf, static_cast<std::size_t>(n));
        }
        std::string sHead = sIn.substr(0, nHeaderEnd + 2);
        std::size_t nLength = 0;
        std::string sForward;
        std::istringstream lines(sHead);
        for (std::string sLine; std::getline(lines, sLine);) {
            if (!sLine.empty() && sLine.back() == '\r')
                sLine.pop_back();
            std::string sLower = sLine;
            std::transform(sLower.begin(), sLower.end(), sLower.begin(), ::tolower);
            if (sLower.rfind("content-length:", 0) == 0)
                nLength = std::stoul(sLine.substr(15));
            if (sLower.rfind("connection:", 0) != 0 && !sLine.empty())
                sForward += sLine + "\r\n";
        }
        while (sIn.size() < nHeaderEnd + 4 + nLength) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            sIn.append(buf, static_cast<std::size_t>(n));
        }
        const std::string sMethod = sHead.substr(0, sHead.find(' '));
        const std::size_t nPathStart = sHead.find(' ') + 1;
        m_hook(sMethod, sHead.substr(nPathStart, sHead.find(' ', nPathStart) - nPathStart));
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
        for (ssize_t n; (n = ::recv(up, buf, sizeof buf, 0)) > 0;)
            sAnswer.append(buf, static_cast<std::size_t>(n));
        ::close(up);
        SendAll(fd, sAnswer);
    }

    int m_nUpstreamPort;
    Hook m_hook;
    int m_fdListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

int PortOf(const std::string& sBaseUrl) { return std::stoi(sBaseUrl.substr(sBaseUrl.rfind(':') + 1)); }

// The removals are made once the output is written, from the last task up; a task whose ETag
// changed before its DELETE, or whose DELETE finds the server gone, stays and is named, while the
// output keeps every imported task.
TEST_F(CalDavSourceImport, ADeleteRefusedOrUnansweredKeepsItsTaskAndNamesIt)
{
    const std::string sChanged = std::string(kHead) +
                                 "BEGIN:VTODO\r\nUID:report\r\nDTSTAMP:20240102T080000Z\r\n"
                                 "SUMMARY:write the report today\r\nEND:VTODO\r\n" +
                                 kTail;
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
            if (sMethod != "DELETE")
                return;
            if (!bStopServer && sPath.find("02-milk") != std::string::npos)
                HttpRequest("PUT", m_sCollection + Todos()[0].szName, sChanged, "text/calendar; charset=utf-8");
            if (bStopServer && sPath.find("01-report") != std::string::npos)
                m_server.Stop();
        });
        ASSERT_NE(relay.Port(), 0);
        const std::string sViaRelay = "http://127.0.0.1:" + std::to_string(relay.Port()) + "/team/tasks/";
        std::filesystem::remove(m_dir.File("out.json"));
        const testhost::RunResult r = Import("--yes --remove --from " + Quote(sViaRelay) + " -o out.json");
        EXPECT_EQ(r.nExit, 1) << r.sErr;
        EXPECT_NE(r.sErr.find("\"write report\" stayed in it"), std::string::npos) << r.sErr;
        EXPECT_NE(r.sErr.find(bStopServer ? "cannot be reached" : "was changed on the CalDAV server"), std::string::npos)
            << r.sErr;
        EXPECT_NE(r.sErr.find("1 task of 2 stayed in " + sViaRelay), std::string::npos) << r.sErr;
        EXPECT_EQ(r.sOut, "wrote out.json (2 tasks)\nremoved 1 task from " + sViaRelay + "\n");
        EXPECT_EQ(nlohmann::json::parse(ReadFile(m_dir.File("out.json")))["tasks"].size(), 2u);
        if (bStopServer) {
            ASSERT_EQ(m_server.Start(), "");
        }
        m_sCollection = m_server.BaseUrl() + "/team/tasks/";
        EXPECT_EQ(HttpRequest("GET", m_sCollection + Todos()[0].szName, "", ""), 200) << "the report stayed";
        EXPECT_EQ(HttpRequest("GET", m_sCollection + Todos()[1].szName, "", ""), 404) << "the milk went";
    }
}

TEST_F(TaskSourceImport, AServerThatIsNotRunningIsShownAndTheImportFails)
{
    const int nPort = CRadicaleServer::FreePort();
    ASSERT_NE(nPort, 0);
    const std::string sUrl = "http://127.0.0.1:" + std::to_string(nPort) + "/team/tasks/";
    const testhost::RunResult r = Import("--yes --from " + Quote(sUrl) + " -o out.json");
    EXPECT_EQ(r.nExit, 1);
    EXPECT_NE(r.sErr.find("taskhost: Error: "), std::string::npos) << r.sErr;
    EXPECT_NE(r.sErr.find("cannot be reached"), std::string::npos) << r.sErr;
    EXPECT_NE(r.sErr.find("taskhost: error: outlooktasks could not import its tasks"), std::string::npos) << r.sErr;
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.json")));
}

}  // namespace
