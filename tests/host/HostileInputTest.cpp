// Outside input made to break the Outlook import: task sources nested, sized or shaped to crash
// the parsers or to take their time, under memory limits too; a server registry that names what
// cannot be loaded; a profile that is no plain file, and one whose bytes must survive a rewrite.
// Each run is a process of its own, so a crash shows as such instead of taking the tests along.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "HostRun.h"
#include "TestPaths.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_TEST_ASAN 1
#endif
#endif

namespace {

using testpaths::ReadFile;
using testpaths::WriteFile;

testhost::RunResult RunImport(const testpaths::ScratchDir& dir, const std::string& sArgs,
                              const std::string& sShell = "")
{
    testhost::RunOptions options;
    options.sEnv = "TZ=UTC TASKCONV_SERVER_REGISTRY=" + dir.File("servers.ini") + " TASKHOST_CONFIG_DIR=config";
    options.sShell = sShell;
    options.nTimeoutSeconds = 120;
    return testhost::RunHost(dir, "import outlooktasks " + sArgs, options);
}

void RegisterServer(const testpaths::ScratchDir& dir)
{
    WriteFile(dir.File("servers.ini"),
              "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
}

std::string Repeat(const std::string& s, std::size_t n)
{
    std::string sOut;
    sOut.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        sOut += s;
    return sOut;
}

std::string DeepCalendar(const std::string& sBegin)
{
    return "BEGIN:VCALENDAR\r\n" + Repeat(sBegin + "\r\n", 300000) + "END:VCALENDAR\r\n";
}

#ifndef HOSTILE_TEST_ASAN
std::string ManyTodos(std::size_t n)
{
    std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    for (std::size_t i = 0; i < n; ++i)
        s += "BEGIN:VTODO\r\nUID:" + std::to_string(i) + "\r\nSUMMARY:Task " + std::to_string(i) +
             "\r\nDUE:20240101T100000Z\r\nEND:VTODO\r\n";
    return s + "END:VCALENDAR\r\n";
}

std::string ManyJsonTasks(std::size_t n)
{
    std::string s = "{\"tasks\": [";
    for (std::size_t i = 0; i < n; ++i)
        s += std::string(i ? ",\n" : "") + R"({"entryId": "E)" + std::to_string(i) + R"(", "subject": "Task )" +
             std::to_string(i) + R"(", "body": "some words of a body", "dueDate": "2024-07-01"})";
    return s + "]}\n";
}
#endif

TEST(HostileInput, NoSourceCrashesTheImport)
{
    const struct {
        const char* szName;
        const char* szFile;
        std::string sContent;
        const char* szArgs;      // after --yes --from FILE
        std::size_t nMemoryKiB;  // ulimit -v, 0 for none
        const char* szError;     // "" when the run may also succeed
    } cases[] = {
        // The nesting check once counted only lines that begin "BEGIN:".
        {"BEGIN with a space before the colon, 300000 deep", "deep.ics", DeepCalendar("BEGIN :VTODO"), "", 0,
         "nested more than 32 deep"},
        {"BEGIN with a parameter, 300000 deep", "deep.ics", DeepCalendar("BEGIN;X=1:VTODO"), "", 0,
         "is a BEGIN line with parameters"},
        // A serializer that recurses would overflow at the rewrite.
        {"JSON nested a million deep, removed", "deep.json",
         R"({"tasks": [{"entryId": "A", "x": )" + std::string(1000000, '[') + std::string(1000000, ']') + "}]}",
         "--remove", 0, "nested more than 64 deep"},
        // The library's time grows with the square of a line's length: 16 MiB took over a minute.
        {"a SUMMARY of 16 MiB", "long.ics",
         "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:1\r\nSUMMARY:" + std::string(std::size_t{16} << 20, 'a') +
             "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
         "", 0, "longer than 256 KiB"},
#ifndef HOSTILE_TEST_ASAN
        // The library does not survive running out of memory; bounded pieces keep it from doing so.
        {"100000 VTODOs under a memory limit", "many.ics", ManyTodos(100000), "", 250000, ""},
        {"100000 JSON tasks under a memory limit", "many.json", ManyJsonTasks(100000), "", 250000, ""},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        testpaths::ScratchDir dir;
        RegisterServer(dir);
        WriteFile(dir.File(c.szFile), c.sContent);
        const testhost::RunResult r =
            RunImport(dir, std::string("--yes ") + c.szArgs + " --from " + c.szFile + " -o out.json",
                      c.nMemoryKiB ? "ulimit -v " + std::to_string(c.nMemoryKiB) : "");
        const std::string sErr = r.sErr.substr(0, 2000);
        if (*c.szError) {
            EXPECT_EQ(r.nExit, 1) << sErr;
            EXPECT_NE(r.sErr.find(c.szError), std::string::npos) << sErr;
        } else {
            EXPECT_TRUE(r.nExit == 0 || (r.nExit == 1 && r.sErr.find("ut of memory") != std::string::npos))
                << r.nExit << ": " << sErr;
        }
        // The source stays as it was, and nothing is left beside it.
        EXPECT_TRUE(ReadFile(dir.File(c.szFile)) == c.sContent);
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            files.insert(entry.path().filename().string());
        files.erase("out.json");
        files.erase("config");
        EXPECT_EQ(files, (std::set<std::string>{c.szFile, "servers.ini"}));
    }
}

TEST(HostileInput, ALibraryTheRegistryNamesButCannotBeLoadedIsAnErrorNamingIt)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("servers.ini"), "[Outlook.Application]\nlibrary = outlookserver-mistyped.so\n");
    WriteFile(dir.File("folder.json"), R"({"tasks": [{"entryId": "E1", "subject": "write report"}]})");
    const testhost::RunResult r = RunImport(dir, "--yes --from folder.json -o tasks.json");
    EXPECT_EQ(r.nExit, 2) << r.sErr;
    EXPECT_NE(r.sErr.find("the server registry " + dir.File("servers.ini") + " names the library " +
                          dir.File("outlookserver-mistyped.so") + " for Outlook.Application, which is not loaded"),
              std::string::npos)
        << r.sErr;
    EXPECT_FALSE(std::filesystem::exists(dir.File("tasks.json")));
}

TEST(HostileInput, TheProfileKeepsEveryByteItDoesNotChange)
{
    testpaths::ScratchDir dir;
    RegisterServer(dir);
    WriteFile(dir.File("folder.json"), R"({"tasks": []})");
    std::filesystem::create_directory(dir.Path() / "config");
    const std::string sBefore = "; written by hand\r\n"
                                "Loose=before any section\r\n"
                                "[Window]\r\n"
                                "  Width = 800  ; wide\r\n"
                                "not an entry at all\r\n"
                                "\r\n"
                                "[importers\\outlook]\r\n"
                                "# the option\r\n"
                                "RemoveOutlookTasks =  0\r\n"
                                "Other=kept\r\n"
                                "[Last]\r\n"
                                "x=1";
    WriteFile(dir.File("config/taskhost.ini"), sBefore);
    testhost::RunResult r = RunImport(dir, "--yes --remove --from folder.json -o tasks.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    std::string sExpected = sBefore;
    sExpected.replace(sExpected.find("=  0") + 3, 1, "1");
    EXPECT_EQ(ReadFile(dir.File("config/taskhost.ini")), sExpected);

    // A new section goes at the end, after the last line is ended.
    WriteFile(dir.File("config/taskhost.ini"), "; only a comment");
    r = RunImport(dir, "--yes --keep --from folder.json -o tasks.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(ReadFile(dir.File("config/taskhost.ini")),
              "; only a comment\n[Importers\\Outlook]\nRemoveOutlookTasks=0\n");
}

TEST(HostileInput, AProfileThatIsNoPlainFileIsNeitherWaitedForNorReplaced)
{
    testpaths::ScratchDir dir;
    RegisterServer(dir);
    WriteFile(dir.File("folder.json"), R"({"tasks": []})");
    std::filesystem::create_directory(dir.Path() / "config");
    ASSERT_EQ(::mkfifo(dir.File("config/taskhost.ini").c_str(), 0600), 0);
    testhost::RunResult r = RunImport(dir, "--yes --remove --from folder.json -o tasks.json");
    EXPECT_EQ(r.nExit, 1) << r.sErr;
    EXPECT_NE(r.sErr.find("taskhost.ini is not a regular file"), std::string::npos) << r.sErr;
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("config/taskhost.ini")));

    std::filesystem::remove(dir.File("config/taskhost.ini"));
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "config" / "taskhost.ini");
    r = RunImport(dir, "--yes --from folder.json -o tasks.json");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_NE(r.sErr.find("the profile was not saved"), std::string::npos) << r.sErr;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "config" / "taskhost.ini"));
}

}  // namespace
