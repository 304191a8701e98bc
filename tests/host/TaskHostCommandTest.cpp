// The built taskhost run as a person runs it: its output, its exit status, its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CodePage.h"
#include "HostRun.h"
#include "TaskListFile.h"
#include "TestPaths.h"

namespace {

namespace fs = std::filesystem;
using testhost::Quote;
using testhost::RunHost;
using testhost::RunResult;
using testpaths::ReadFile;
using testpaths::WriteFile;

// Exactly one line on stderr, starting so.
void ExpectOneErrorLine(const RunResult& r, const std::string& sStart)
{
    // With a start position of 0, rfind can match only at the very beginning, so 0 means the text
    // starts with sStart.
    EXPECT_EQ(r.sErr.rfind(sStart, 0), 0u) << r.sErr;
    // An empty text must stop here: its size() - 1 wraps round to npos, which is also what find
    // returns without a newline, so the next check would pass.
    ASSERT_FALSE(r.sErr.empty());
    // The first newline has to be the last character. For "a\nb\n" find gives 1 and size() - 1
    // gives 3, so a second line fails, as does a missing final newline.
    EXPECT_EQ(r.sErr.find('\n'), r.sErr.size() - 1) << r.sErr;
}

// Plain names, without going into subfolders. A set makes two listings comparable, since
// directory_iterator promises no order.
std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.insert(entry.path().filename().string());
    return files;
}

// Built next to taskhost, so found by its name.
std::string TestPlugin() { return "testconv"; }

TEST(TaskHostCommand, HelpListsTheCommands)
{
    testpaths::ScratchDir dir;
    RunResult r = RunHost(dir, "--help");
    EXPECT_EQ(r.nExit, 0);
    for (const char* sz : {"info PLUGIN", "export PLUGIN TASKS.json OUT", "import PLUGIN IN [-o TASKS.json]",
                           "convert IN OUT", "--codepage N"})
        EXPECT_NE(r.sOut.find(sz), std::string::npos) << sz;
}

struct InfoCase {
    const char* szPlugin;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and shows the plug-in's name for a parameter
// instead of its raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.szPlugin; }

// The rows name plug-ins both with and without the .so ending, as both forms must be found. Texts
// a plug-in does not give are printed as null, without quotation marks.
const InfoCase kInfo[] = {
    {"ganttconv",
     {"interface version: 1", "exporter: yes", "  menu text:         \"GanttProject\"",
      "  file filter:       \"GanttProject Files (*.gan)|*.gan||\"", "  default extension: \"gan\"",
      "importer: yes"}},
    {"mindmapconv.so",
     {"interface version: 1", "exporter: yes", "  menu text:         \"FreeMind\"",
      "  file filter:       \"FreeMind Files (*.mm)|*.mm||\"", "  default extension: \"mm\"", "importer: yes"}},
    {"outlooktasks",
     {"interface version: 1", "exporter: none", "importer: yes", "  menu text:         \"Microsoft Outlook\"",
      "  file filter:       null", "  default extension: null"}},
};

class TaskHostInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(TaskHostInfo, TellsWhatThePlugInOffers)
{
    testpaths::ScratchDir dir;
    RunResult r = RunHost(dir, std::string("info ") + GetParam().szPlugin);
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sErr, "");
    // The newlines on both sides make this a match of a whole line, so "importer: yes" is not
    // found inside a longer one. The first line of the output cannot match, as no newline stands
    // before it.
    for (const std::string& sLine : GetParam().lines)
        EXPECT_NE(r.sOut.find("\n" + sLine + "\n"), std::string::npos) << sLine << "\nin:\n" << r.sOut;
}

INSTANTIATE_TEST_SUITE_P(PlugIns, TaskHostInfo, ::testing::ValuesIn(kInfo));

TEST(TaskHostCommand, InfoTakesAPathToo)
{
    testpaths::ScratchDir dir;
    std::string sPath = (testpaths::BinDir() / "ganttconv.so").string();
    RunResult r = RunHost(dir, "info " + Quote(sPath));
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut.rfind("plug-in: " + sPath + "\n", 0), 0u) << r.sOut;
}

TEST(TaskHostCommand, RefusesAnUnknownPlugInOrAFileThatIsNone)
{
    testpaths::ScratchDir dir;
    RunResult r = RunHost(dir, "info nosuch");
    EXPECT_EQ(r.nExit, 1);
    ExpectOneErrorLine(r, "taskhost: error: unknown plug-in nosuch: no file ");

    // This file exists, so the run gets past the lookup and fails in loading. What follows the
    // name in the message is not compared.
    WriteFile(dir.File("fake.so"), "not a library");
    r = RunHost(dir, "info ./fake.so");
    EXPECT_EQ(r.nExit, 1);
    ExpectOneErrorLine(r, "taskhost: error: cannot load plug-in ./fake.so: ");
}

TEST(TaskHostCommand, PlugInsRunUnderTheHostsCodePage)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("tasks.json"), R"({"tasks": [{"title": "Zoë", "subtasks": [{"title": "€ ☕"}]}]})");

    // The environment asks for 1252 and must have no effect: the plug-in still reports 65001. The
    // count of 2 includes the subtask.
    RunResult r = RunHost(dir, "export " + TestPlugin() + " tasks.json out.txt", "TASKCONV_CODEPAGE=1252");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "wrote out.txt (2 tasks)\n");
    // The default is a UTF-8 system, whatever the environment said.
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "codepage=65001\nZoë\n€ ☕\n");

    // The option does change the page. In 1252 ë is the single byte EB and € is 80, while ☕ has no
    // place there and becomes '?'.
    r = RunHost(dir, "--codepage 1252 export " + TestPlugin() + " tasks.json out.txt");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "codepage=1252\nZo\xEB\n\x80 ?\n");
    // Only the subtask is named, with indexes counted from 0, because "Zoë" fits into 1252 without
    // loss.
    ExpectOneErrorLine(r, "taskhost: warning: tasks.json: tasks[0].subtasks[0].title: some characters have no place in "
                          "code page 1252 and became '?'");
}

// Every kind of code page the option takes, five-digit numbers included.
class TaskHostCodePageOption : public ::testing::TestWithParam<const char*> {};

TEST_P(TaskHostCodePageOption, RunsThePlugInsUnderIt)
{
    testpaths::ScratchDir dir;
    // An ASCII title has the same bytes in each code page listed below, so only the first line of
    // the output differs between runs.
    WriteFile(dir.File("tasks.json"), R"({"tasks": [{"title": "plain"}]})");
    RunResult r =
        RunHost(dir, std::string("--codepage ") + GetParam() + " export " + TestPlugin() + " tasks.json out.txt");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(ReadFile(dir.File("out.txt")), std::string("codepage=") + GetParam() + "\nplain\n");
}

INSTANTIATE_TEST_SUITE_P(CodePages, TaskHostCodePageOption,
                         ::testing::Values("1250", "1252", "1258", "20127", "28591", "28605", "65001"));

// szError is the start of the message after "taskhost: error: ". nExit comes last with a default,
// so rows for a failed conversion can leave it out.
struct FailingExport {
    const char* szName;
    std::string sArgs;
    std::string sEnv;
    const char* szError;
    // 1: the conversion failed; 2: an input could not be read.
    int nExit = 1;
};

void PrintTo(const FailingExport& c, std::ostream* os) { *os << c.szName; }

class TaskHostFailingExport : public ::testing::TestWithParam<FailingExport> {};

TEST_P(TaskHostFailingExport, LeavesTheExistingOutputAsItWas)
{
    const FailingExport& c = GetParam();
    testpaths::ScratchDir dir;
    WriteFile(dir.File("tasks.json"), R"({"tasks": [{"title": "a"}]})");
    WriteFile(dir.File("bad.json"), R"({"tasks": [{"title": "a", "priority": "high"}]})");
    // Both possible outputs exist beforehand, so a row may aim at either, and a truncated or
    // replaced file shows.
    WriteFile(dir.File("out.txt"), "precious");
    WriteFile(dir.File("out.json"), "precious");
    // Taken once all inputs and outputs are written, so a name the run adds or removes makes the
    // second listing differ.
    std::set<std::string> before = FilesIn(dir.Path());

    RunResult r = RunHost(dir, c.sArgs, c.sEnv);
    EXPECT_EQ(r.nExit, c.nExit);
    ExpectOneErrorLine(r, std::string("taskhost: error: ") + c.szError);
    EXPECT_EQ(ReadFile(dir.File("out.txt")), "precious");
    EXPECT_EQ(ReadFile(dir.File("out.json")), "precious");
    // No temporary file is left behind.
    EXPECT_EQ(FilesIn(dir.Path()), before);
}

// TASKCONV_TESTCONV_MODE makes testconv itself fail, after the host has loaded it. The other rows
// fail over the task list, the format or a converter the plug-in lacks.
const FailingExport kFailingExports[] = {
    {"converter returns false", "export " + TestPlugin() + " tasks.json out.txt", "TASKCONV_TESTCONV_MODE=fail",
     "testconv could not export to out.txt (the converter reported failure)"},
    {"converter throws", "export " + TestPlugin() + " tasks.json out.txt", "TASKCONV_TESTCONV_MODE=throw",
     "testconv failed during export: test exporter threw"},
    {"no exporter", "export outlooktasks tasks.json out.txt", "", "plug-in outlooktasks has no exporter"},
    {"malformed task list", "export " + TestPlugin() + " bad.json out.txt", "",
     "bad.json: tasks[0].priority: must be a whole number", 2},
    {"missing task list", "convert missing.json out.json", "",
     "cannot read missing.json: No such file or directory", 2},
    {"importer fails", "import " + TestPlugin() + " tasks.json -o out.json", "TASKCONV_TESTCONV_MODE=fail",
     "testconv could not import tasks.json (the converter reported failure)"},
    {"unknown format", "convert tasks.json out.txt", "",
     "cannot tell the format of out.txt: use .gan, .mm or .json", 2},
};

INSTANTIATE_TEST_SUITE_P(Failures, TaskHostFailingExport, ::testing::ValuesIn(kFailingExports));

TEST(TaskHostCommand, ImportPrintsTheTaskListOrWritesItWithOutput)
{
    testpaths::ScratchDir dir;
    // The byte EB is ë in code page 1252 but no valid UTF-8 here, so the title below proves that
    // the import converted it.
    WriteFile(dir.File("in.txt"), "Zo\xEB\nsecond\n");

    RunResult r = RunHost(dir, "--codepage 1252 import " + TestPlugin() + " in.txt");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    nlohmann::json doc = nlohmann::json::parse(r.sOut);
    ASSERT_EQ(doc["tasks"].size(), 2u);
    EXPECT_EQ(doc["tasks"][0]["title"], "Zoë");
    EXPECT_EQ(doc["tasks"][1]["title"], "second");

    r = RunHost(dir, "--codepage=1252 import " + TestPlugin() + " in.txt -o tasks.json");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "wrote tasks.json (2 tasks)\n");
    // Compared as parsed values, so the file and standard output may differ in layout but not in
    // content.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(dir.File("tasks.json"))), doc);

    r = RunHost(dir, "import " + TestPlugin() + " missing.txt");
    EXPECT_EQ(r.nExit, 2);
    ExpectOneErrorLine(r, "taskhost: error: cannot read missing.txt: No such file or directory");
}

TEST(TaskHostCommand, ConvertsTheExampleFromJsonToJsonWithoutChange)
{
    testpaths::ScratchDir dir;
    std::string sExample = std::string(TASKHOST_EXAMPLES_DIR) + "/plan.json";
    RunResult r = RunHost(dir, "convert " + Quote(sExample) + " a.json");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "wrote a.json (9 tasks)\n");
    // The host reads back its own output. Equal bytes show that its writing is stable; the example
    // itself is not compared as text, since its layout may differ from the host's.
    r = RunHost(dir, "convert a.json b.json");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(ReadFile(dir.File("a.json")), ReadFile(dir.File("b.json")));

    // Nothing of the example is lost on the way.
    platform::SetACPForTesting(platform::CP_UTF8);
    CHostTaskTree example, converted;
    LoadTaskListFile(sExample, example);
    LoadTaskListFile(dir.File("a.json"), converted);
    // The loop dereferences what Find returns for each handle up to this count, so a shorter
    // converted tree must end the test first.
    ASSERT_EQ(converted.TaskCount(), example.TaskCount());
    for (TaskHandle h = 1; h <= example.TaskCount(); ++h)
        EXPECT_EQ(*converted.Find(h), *example.Find(h)) << "task " << h;
    EXPECT_EQ(converted.ProjectName(), example.ProjectName());
    // Pairs with the CP_UTF8 call before the loads, so later tests in this process do not run
    // under the page set here.
    platform::SetACPForTesting(0);
}

TEST(TaskHostCommand, MalformedJsonNamesFileAndLine)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("broken.json"), "{\"tasks\": [\n  {\"title\": \"a\"\n]}");
    RunResult r = RunHost(dir, "convert broken.json out.json");
    EXPECT_EQ(r.nExit, 2);
    ExpectOneErrorLine(r, "taskhost: error: broken.json: line 3, column 1: malformed JSON: syntax error while parsing "
                          "object - unexpected ']'; expected '}'");
    EXPECT_FALSE(fs::exists(dir.File("out.json")));
}

TEST(TaskHostCommand, AWrongCommandLineExitsWithTwo)
{
    testpaths::ScratchDir dir;
    // The empty string runs the host without a command. 128591 and 065001 are pages accepted
    // elsewhere with a digit put in front, so neither a sixth digit nor a leading zero may pass.
    // The last row fails because convert takes its output as a plain word, not through -o.
    const char* kWrong[] = {"",
                            "frobnicate",
                            "info",
                            "info a b",
                            "export ganttconv x.json",
                            "--codepage 9999 info ganttconv",
                            "--codepage 128591 info ganttconv",
                            "--codepage 065001 info ganttconv",
                            "--codepage 12a info ganttconv",
                            "--codepage= info ganttconv",
                            "--codepage",
                            "--bogus info ganttconv",
                            "convert a.json b.json -o c.json"};
    for (const char* sz : kWrong) {
        RunResult r = RunHost(dir, sz);
        EXPECT_EQ(r.nExit, 2) << sz;
        ExpectOneErrorLine(r, "taskhost: ");
        EXPECT_NE(r.sErr.find("(see taskhost --help)"), std::string::npos) << r.sErr;
    }
}

}  // namespace
