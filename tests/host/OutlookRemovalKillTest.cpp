// taskhost import outlooktasks --remove killed at random moments, and run twice at once over one
// source: afterwards every task is in an output or still in the source, never in neither, and
// neither file is ever half-written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestPaths.h"

// Starts taskhost as a child process on a source of numbered tasks, kills it or lets two of them
// compete, and then looks for each task by name. Prepare writes the registry and the source,
// RemovalRun forks and executes the import, and ExpectNoTaskLost joins the names left in the
// source with those in the outputs. A task may be found in both places, but not in neither. The
// files are read after Wait has reaped the child, so that nothing is still writing them.
extern char** environ;

namespace {

using testpaths::ReadFile;
using testpaths::WriteFile;

constexpr int kTasks = 60;

std::string TaskName(int i) { return "Task " + std::to_string(i); }

// Both forms close with fixed text, "]}" or END:VCALENDAR, which a file cut short would lack;
// SourceTasks relies on this to tell a damaged source from one with fewer tasks.
std::string Source(bool bJson)
{
    std::string s;
    if (bJson) {
        s = "{\"tasks\": [";
        for (int i = 0; i < kTasks; ++i)
            s += std::string(i ? ", " : "") + "{\"entryId\": \"E" + std::to_string(i) + "\", \"subject\": \"" +
                 TaskName(i) + "\", \"body\": \"" + std::string(200, 'b') + "\"}";
        return s + "]}\n";
    }
    s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Tasks//EN\r\n";
    for (int i = 0; i < kTasks; ++i)
        s += "BEGIN:VTODO\r\nUID:u" + std::to_string(i) + "\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:" + TaskName(i) +
             "\r\nDESCRIPTION:" + std::string(200, 'b') + "\r\nEND:VTODO\r\n";
    return s + "END:VCALENDAR\r\n";
}

// The subjects a source holds; fails the test when it does not parse.
std::set<std::string> SourceTasks(bool bJson, const std::string& sPath)
{
    std::set<std::string> tasks;
    const std::string sText = ReadFile(sPath);
    if (bJson) {
        // With exceptions off, damaged text gives a discarded value, so the failure can show the
        // text instead of ending the test with a parse error.
        const nlohmann::json doc = nlohmann::json::parse(sText, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << "the source is damaged:\n" << sText;
        if (!doc.is_discarded())
            for (const auto& task : doc["tasks"])
                tasks.insert(task["subject"].get<std::string>());
        return tasks;
    }
    // 15 is the length of "END:VCALENDAR\r\n". The size is tested first because size() - 15 would
    // wrap around on a shorter text and compare would throw.
    EXPECT_TRUE(sText.rfind("BEGIN:VCALENDAR\r\n", 0) == 0 && sText.size() >= 15 &&
                sText.compare(sText.size() - 15, 15, "END:VCALENDAR\r\n") == 0)
        << "the source is damaged:\n"
        << sText;
    // n stands on the line feed and "\nSUMMARY:" has 9 characters: with n at 100 and the next '\r'
    // at 115, the name starts at 109 and is 6 long, as in "Task 7".
    for (std::size_t n = sText.find("\nSUMMARY:"); n != std::string::npos; n = sText.find("\nSUMMARY:", n + 1))
        tasks.insert(sText.substr(n + 9, sText.find('\r', n) - n - 9));
    return tasks;
}

// The titles of an output; none when it is absent, a failure when it is there but damaged.
std::set<std::string> OutputTasks(const std::string& sPath)
{
    std::set<std::string> tasks;
    // No output is a valid result: the kill may come before it is written, and then the source
    // must still hold the tasks.
    if (!std::filesystem::exists(sPath))
        return tasks;
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(sPath), nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << "the output is damaged";
    if (!doc.is_discarded())
        for (const auto& task : doc["tasks"])
            tasks.insert(task["title"].get<std::string>());
    return tasks;
}

// One import in a child process. Wait has to be called once for each run, as nothing else reaps
// the child or reports its status.
class RemovalRun {
public:
    // Starts taskhost in dir: the import of sSource with --remove into sOutput.
    RemovalRun(const testpaths::ScratchDir& dir, const std::string& sSource, const std::string& sOutput)
    {
        const std::string sHost = (testpaths::BinDir() / "taskhost").string();
        const std::string sDir = dir.Path().string();
        m_pid = ::fork();
        if (m_pid == 0) {
            // The source, output, registry and configuration names are relative, so the folder is
            // changed before anything is opened. The child leaves through _exit, here with 126 and
            // after a failed execl with 127, so that it never runs on into the tests or flushes
            // buffers copied from the parent.
            if (::chdir(sDir.c_str()) != 0)
                ::_exit(126);
            std::freopen("/dev/null", "r", stdin);
            // Named after the output, so that two runs in one folder keep their messages apart.
            std::freopen(("err-" + sOutput).c_str(), "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            ::setenv("TZ", "UTC", 1);
            ::setenv("HOME", ".", 1);
            ::setenv("TASKCONV_SERVER_REGISTRY", "servers.ini", 1);
            ::setenv("TASKHOST_CONFIG_DIR", "config", 1);
            ::unsetenv("TASKCONV_TESTCONV_MODE");
            ::execl(sHost.c_str(), sHost.c_str(), "import", "outlooktasks", "--yes", "--remove", "--from",
                    sSource.c_str(), "-o", sOutput.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Must come before Wait: until the child is reaped its process id cannot pass to another
    // process, so a kill that comes after the child has ended hits nothing else.
    void Kill() { ::kill(m_pid, SIGKILL); }
    // The exit status, -1 when killed.
    int Wait()
    {
        int nStatus = 0;
        ::waitpid(m_pid, &nStatus, 0);
        // A child that finished before the signal arrived still gives its own exit status here.
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }

private:
    pid_t m_pid = -1;
};

class OutlookRemovalKill : public ::testing::TestWithParam<bool> {
protected:
    void Prepare(const testpaths::ScratchDir& dir)
    {
        WriteFile(dir.File("servers.ini"),
                  "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
        WriteFile(dir.File(SourceName()), Source(GetParam()));
    }
    std::string SourceName() const { return GetParam() ? "folder.json" : "tasks.ics"; }
    // Every task is in one of the outputs or still in the source.
    void ExpectNoTaskLost(const testpaths::ScratchDir& dir, const std::vector<std::string>& outputs)
    {
        std::set<std::string> found = SourceTasks(GetParam(), dir.File(SourceName()));
        for (const std::string& sOutput : outputs)
            for (const std::string& s : OutputTasks(dir.File(sOutput)))
                found.insert(s);
        // The names are compared whole, so "Task 1" is not taken as found because "Task 10" is.
        for (int i = 0; i < kTasks; ++i)
            EXPECT_TRUE(found.count(TaskName(i))) << TaskName(i) << " is in no output and not in the source";
    }
};

TEST_P(OutlookRemovalKill, AKilledRemovalNeverLosesATask)
{
    // How long a whole run takes here (the quickest of three); the kills fall anywhere within it.
    std::chrono::microseconds whole = std::chrono::hours(1);
    for (int nTry = 0; nTry < 3; ++nTry) {
        testpaths::ScratchDir dir;
        Prepare(dir);
        const auto start = std::chrono::steady_clock::now();
        RemovalRun run(dir, SourceName(), "out.json");
        ASSERT_EQ(run.Wait(), 0) << ReadFile(dir.File("err-out.json"));
        whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start));
        // Shows that an undisturbed run really moves the tasks; otherwise the kills below could
        // pass against an import that removes nothing.
        EXPECT_EQ(OutputTasks(dir.File("out.json")).size(), static_cast<std::size_t>(kTasks));
        EXPECT_TRUE(SourceTasks(GetParam(), dir.File(SourceName())).empty());
    }
    // A fixed seed for each kind of source repeats the random sequence, but the delays also scale
    // with the measured time, so a failing run need not fail again at the same moment.
    const unsigned nSeed = 20261225u + (GetParam() ? 1u : 0u);
    std::mt19937 random(nSeed);
    std::uniform_int_distribution<long> delay(0, whole.count());
    // Stops at the first failing run, whose number the trace gives.
    for (int nRun = 0; nRun < 100 && !HasFailure(); ++nRun) {
        SCOPED_TRACE("seed " + std::to_string(nSeed) + ", run " + std::to_string(nRun));
        testpaths::ScratchDir dir;
        Prepare(dir);
        RemovalRun run(dir, SourceName(), "out.json");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        run.Kill();
        // SIGKILL is only sent by Kill; the files are settled once the child is reaped. The status
        // is not checked, since the run may have ended by itself.
        run.Wait();
        ExpectNoTaskLost(dir, {"out.json"});
    }
}

TEST_P(OutlookRemovalKill, TwoRemovalsOfOneSourceAtOnceLoseNothing)
{
    for (int nRun = 0; nRun < 10 && !HasFailure(); ++nRun) {
        SCOPED_TRACE(nRun);
        testpaths::ScratchDir dir;
        Prepare(dir);
        RemovalRun first(dir, SourceName(), "one.json");
        RemovalRun second(dir, SourceName(), "two.json");
        // Both children are already running, so waiting for them in turn does not put one import
        // after the other.
        const int nFirst = first.Wait(), nSecond = second.Wait();
        ExpectNoTaskLost(dir, {"one.json", "two.json"});
        // One of them may find the source in use; it says so and removes nothing.
        for (const auto& [nExit, sOutput] : {std::pair{nFirst, std::string("one.json")}, {nSecond, "two.json"}}) {
            // Both may succeed, when one comes to the source after the other has let it go.
            if (nExit == 0)
                continue;
            EXPECT_EQ(nExit, 1);
            EXPECT_NE(ReadFile(dir.File("err-" + sOutput)).find("in use by another import"), std::string::npos)
                << ReadFile(dir.File("err-" + sOutput));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, OutlookRemovalKill, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "JsonFolder" : "ICalendarFile"; });

}  // namespace
