// What a person at a terminal expects of taskhost: help, version, quiet runs, exit statuses
// with their messages, the progress line, and importing into an existing list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "TestPaths.h"

namespace {

using testhost::Quote;
using testhost::RunHost;
using testhost::RunResult;
using testpaths::ReadFile;
using testpaths::WriteFile;

// Named by the import and export runs below; TASKCONV_TESTCONV_MODE in a run's environment
// switches how it behaves (fail, throw or tree). Being a std::string, it lets a literal joined to
// it with + build a command line. It has to stay above kExitCases, whose rows read it while the
// file's globals are initialised in order.
const std::string kPlugin = "testconv";

// Runs both spellings of a command's help and compares the whole texts, so the two can't drift
// apart; the searches then check only the parts every help must have.
TEST(TaskHostCli, EveryCommandHasItsHelpWithExamples)
{
    testpaths::ScratchDir dir;
    for (const char* szCommand : {"info", "export", "import", "convert", "help"}) {
        RunResult viaHelp = RunHost(dir, std::string("help ") + szCommand);
        RunResult viaOption = RunHost(dir, std::string(szCommand) + " --help");
        EXPECT_EQ(viaHelp.nExit, 0) << szCommand << viaHelp.sErr;
        EXPECT_EQ(viaOption.nExit, 0) << szCommand << viaOption.sErr;
        EXPECT_EQ(viaHelp.sOut, viaOption.sOut) << szCommand;
        EXPECT_NE(viaHelp.sOut.find(std::string("Usage: taskhost")), std::string::npos) << szCommand;
        // The leading line break pins the heading to the start of a line, and the indented
        // "taskhost " right after it demands at least one example, not just an empty heading.
        EXPECT_NE(viaHelp.sOut.find(std::string("\nExamples:\n  taskhost ")), std::string::npos) << szCommand;
    }
    // The help of a command wins over its missing arguments.
    RunResult r = RunHost(dir, "export -h");
    EXPECT_EQ(r.nExit, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix check: the usage
    // line must come first, and what follows it may change freely.
    EXPECT_EQ(r.sOut.rfind("Usage: taskhost [--codepage N] [--quiet] export PLUGIN TASKS.json OUT\n", 0), 0u)
        << r.sOut;

    r = RunHost(dir, "help");
    EXPECT_EQ(r.nExit, 0);
    EXPECT_EQ(r.sOut, RunHost(dir, "--help").sOut);
    EXPECT_NE(r.sOut.find("Exit status:\n  0  done\n  1  the conversion failed"), std::string::npos) << r.sOut;

    r = RunHost(dir, "help frobnicate");
    EXPECT_EQ(r.nExit, 2);
    // A wrong command name is a usage error, hence status 2 and a pointer to the help.
    EXPECT_EQ(r.sErr, "taskhost: unknown command frobnicate (see taskhost --help)\n");
}

TEST(TaskHostCli, VersionIsTheProjects)
{
    testpaths::ScratchDir dir;
    RunResult r = RunHost(dir, "--version");
    EXPECT_EQ(r.nExit, 0);
    // TASKHOST_PROJECT_VERSION must expand to a string literal, because it is joined with its
    // neighbours at compile time.
    EXPECT_EQ(r.sOut, "taskhost " TASKHOST_PROJECT_VERSION "\n");
    EXPECT_EQ(r.sErr, "");
}

// One run of taskhost and what it must leave behind. The files its arguments name are made by the
// test body, so a new row can use those or needs its input added there.
struct ExitCase {
    const char* szName;
    std::string sArgs;
    // One NAME=value setting for the run, or empty for none.
    std::string sEnv;
    int nExit;
    std::string sErr;  // the whole of standard error
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExitCase. It makes a failure show the case's name instead of a dump of the struct.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.szName; }

class TaskHostExitStatus : public ::testing::TestWithParam<ExitCase> {};

// Every row gets its own scratch folder holding the same inputs, good and bad, so that no case
// sees another's output.
TEST_P(TaskHostExitStatus, TellsWhatHappenedWithItsMessage)
{
    const ExitCase& c = GetParam();
    testpaths::ScratchDir dir;
    WriteFile(dir.File("in.txt"), "one\n");
    WriteFile(dir.File("tasks.json"), R"({"tasks": [{"title": "a"}]})");
    WriteFile(dir.File("broken.json"), "{\"tasks\": [\n  {\"title\": \"a\"\n]}");
    // Well-formed JSON with a value out of range: 200 where 0 to 100 is allowed. It gets past the
    // parser and has to be refused by the check of the task list.
    WriteFile(dir.File("bad.json"), "{\"tasks\": [{\"title\": \"a\", \"percentDone\": 200}]}");
    // A folder with a file's extension. An import finds that it is a folder, while convert stops
    // earlier, at the extension it doesn't know.
    std::filesystem::create_directory(dir.Path() / "folder.txt");
    RunResult r = RunHost(dir, c.sArgs, c.sEnv);
    EXPECT_EQ(r.nExit, c.nExit) << r.sErr;
    EXPECT_EQ(r.sErr, c.sErr);
}

// Status 1 stands for a converter that reported failure or threw; status 2 for a wrong command
// line or an input that can't be read or is not valid. The messages are compared whole, so a
// change of wording in the host has to be made here too.
const ExitCase kExitCases[] = {
    {"done", "convert tasks.json out.json", "", 0, ""},
    {"converter failed", "import " + kPlugin + " in.txt -o out.json", "TASKCONV_TESTCONV_MODE=fail", 1,
     "taskhost: error: testconv could not import in.txt (the converter reported failure)\n"},
    {"converter threw", "import " + kPlugin + " in.txt", "TASKCONV_TESTCONV_MODE=throw", 1,
     "taskhost: error: testconv failed during import: test importer threw\n"},
    {"unknown option", "--bogus convert tasks.json out.json", "", 2,
     "taskhost: unknown option --bogus (see taskhost --help)\n"},
    {"missing argument", "convert tasks.json", "", 2,
     "taskhost: convert takes an input file and an output file (see taskhost --help)\n"},
    {"option of another command", "convert tasks.json out.json --into tasks.json", "", 2,
     "taskhost: --into belongs to import only (see taskhost --help)\n"},
    {"missing input", "import " + kPlugin + " missing.txt", "", 2,
     "taskhost: error: cannot read missing.txt: No such file or directory\n"},
    {"input a folder", "import " + kPlugin + " folder.txt", "", 2,
     "taskhost: error: cannot read folder.txt: it is a folder\n"},
    {"unknown extension", "convert in.txt out.json", "", 2,
     "taskhost: error: cannot tell the format of in.txt: use .gan, .mm or .json\n"},
    {"a folder of unknown extension", "convert folder.txt out.json", "", 2,
     "taskhost: error: cannot tell the format of folder.txt: use .gan, .mm or .json\n"},
    {"an option without a value given one", "--strict=yes convert tasks.json out.json", "", 2,
     "taskhost: --strict takes no value (see taskhost --help)\n"},
    {"malformed JSON", "export " + kPlugin + " broken.json out.txt", "", 2,
     "taskhost: error: broken.json: line 3, column 1: malformed JSON: syntax error while parsing object - "
     "unexpected ']'; expected '}'\n"},
    {"no valid task list", "convert bad.json out.json", "", 2,
     "taskhost: error: bad.json: tasks[0].percentDone: must be a whole number from 0 to 100\n"},
};

// Makes one test per row, named by its position since no name generator is given: "done" is
// Statuses/TaskHostExitStatus.TellsWhatHappenedWithItsMessage/0. A row put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Statuses, TaskHostExitStatus, ::testing::ValuesIn(kExitCases));

TEST(TaskHostCli, OptionValuesComeAsTheNextWordAfterAnEqualsSignOrAttached)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("in.txt"), "one\ntwo\n");
    // The raw string keeps the backslash, so the file holds the JSON escape and the parser turns
    // it into é, a character code page 1252 has. The strict runs below can therefore succeed.
    WriteFile(dir.File("tasks.json"), R"({"tasks": [{"title": "caf\u00e9"}]})");
    // The last spelling bundles two short options: -q takes no value, so the parser goes on to o,
    // which takes the rest of the word, out.json.
    for (const char* szArgs :
         {"-o out.json", "--output out.json", "--output=out.json", "-oout.json", "-qoout.json"}) {
        RunResult r = RunHost(dir, "import " + kPlugin + " in.txt " + szArgs);
        EXPECT_EQ(r.nExit, 0) << szArgs << ": " << r.sErr;
        // The two lines of in.txt become two tasks.
        EXPECT_EQ(nlohmann::json::parse(ReadFile(dir.File("out.json")))["tasks"].size(), 2u) << szArgs;
        // Without this, a spelling that wrote nothing could pass on the file left by the one
        // before.
        std::filesystem::remove(dir.File("out.json"));
    }
    for (const char* szArgs : {"--codepage 1252", "--codepage=1252"}) {
        RunResult r = RunHost(dir, std::string(szArgs) + " --strict convert tasks.json out.json");
        EXPECT_EQ(r.nExit, 0) << szArgs << ": " << r.sErr;
    }
    // Each option the help lists is one the parser takes (the table is the same); a value
    // option's name alone at the end wants its value.
    RunResult r = RunHost(dir, "import " + kPlugin + " in.txt --output");
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.sErr, "taskhost: --output needs a value (see taskhost --help)\n");
}

TEST(TaskHostCli, ControlCharactersFromOutsideAreShownAsQuestionMarks)
{
    testpaths::ScratchDir dir;
    // A name with an escape sequence, a bell and a byte that is no UTF-8.
    const std::string sName = "evil\x1b]0;owned\x07\xff.json";
    // Quote keeps the semicolon and the control bytes within a single argument.
    RunResult r = RunHost(dir, "convert " + Quote(sName) + " out.json");
    EXPECT_EQ(r.nExit, 2);
    // The escape, the bell and the 0xff byte each become one question mark, while the printable
    // rest of the sequence, "]0;owned", stays.
    EXPECT_EQ(r.sErr, "taskhost: error: cannot read evil?]0;owned??.json: No such file or directory\n");
    WriteFile(dir.File("in.txt"), "one\n");
    r = RunHost(dir, "import " + kPlugin + " in.txt -o " + Quote("out\r.json"));
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    // The cleaning applies to standard output as well; a raw carriage return would make the
    // terminal write the rest over the start of the line.
    EXPECT_EQ(r.sOut, "wrote out?.json (1 task)\n");
    // A slip in a plug-in's name gets the name it was near.
    r = RunHost(dir, "info gantconv");
    // An unknown plug-in ends with status 1, unlike an unknown command, which ends with 2.
    EXPECT_EQ(r.nExit, 1);
    EXPECT_NE(r.sErr.find("; did you mean ganttconv?\n"), std::string::npos) << r.sErr;
    // A name close to no plug-in must get no suggestion, or the hint would mislead.
    EXPECT_EQ(RunHost(dir, "info zzzzconv").sErr.find("did you mean"), std::string::npos);
}

TEST(TaskHostCli, QuietKeepsInformationBackButNotErrorsOrResults)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("tasks.json"), R"({"tasks": [{"title": "a"}]})");
    WriteFile(dir.File("in.txt"), "one\n");
    // The runs share one folder, and the order matters: the import into tasks.json comes last,
    // after the others have read it with its single task.
    for (const std::string& sArgs :
         {std::string("-q convert tasks.json out.json"), "export " + kPlugin + " tasks.json out.txt --quiet",
          "--quiet import " + kPlugin + " in.txt -o new.json",
          "--quiet import " + kPlugin + " in.txt --into tasks.json"}) {
        RunResult r = RunHost(dir, sArgs);
        EXPECT_EQ(r.nExit, 0) << sArgs << r.sErr;
        EXPECT_EQ(r.sOut, "") << sArgs;
        EXPECT_EQ(r.sErr, "") << sArgs;
    }
    // Shows that the silent run still did its work: the one task from the start plus the one
    // imported.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(dir.File("tasks.json")))["tasks"].size(), 2u);
    // The task list of an import without -o is its result, not information.
    RunResult r = RunHost(dir, "-q import " + kPlugin + " in.txt");
    // The whole of standard output is parsed, so a single line of information mixed into it would
    // make the parse throw.
    EXPECT_EQ(nlohmann::json::parse(r.sOut)["tasks"][0]["title"], "one");
    r = RunHost(dir, "-q convert missing.json out.json");
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.sErr, "taskhost: error: cannot read missing.json: No such file or directory\n");
}

// --- import --into ---

// A list with ids up to 7 (not in tree order) and an import whose dependencies point inside
// the import (one written with white space), at an id the import does not have, and at a text
// that is no id.
constexpr char kList[] =
    R"({"projectName": "House", "tasks": [{"title": "roof", "id": 7, "subtasks": [{"title": "tiles", "id": 3}]}]})";
// In tree mode the indent makes "measure" a subtask of "plan", and the text after the tab is the
// dependency. The tasks count from 1 in file order, so 1 is "plan", 2 is "measure" and 99 is
// nobody.
constexpr char kImported[] = "plan\n  measure\t1\ndig\t 2 \nplant\t99\nwater\tafter rain\n";
constexpr char kTreeMode[] = "TASKCONV_TESTCONV_MODE=tree";

void WriteImport(const testpaths::ScratchDir& dir) { WriteFile(dir.File("garden.txt"), kImported); }

TEST(TaskHostImportInto, AddsTheTasksWithFreshIdsAndTheirDependenciesFollowing)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("list.json"), kList);
    WriteImport(dir);
    RunResult r = RunHost(dir, "import " + kPlugin + " garden.txt --into list.json", kTreeMode);
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // Fresh ids start one above the highest in the list, wherever that stands: 7 gives 8, and five
    // tasks end at 12. The total counts subtasks too: 2 there before plus 5 added.
    EXPECT_EQ(r.sOut, "added 5 tasks to list.json, ids 8 to 12 (7 tasks in all)\n");
    // Only "99" is warned about. "after rain" is no id, so it is kept without a word.
    EXPECT_EQ(r.sErr, "taskhost: warning: list.json: 1 task depends on an id that no imported task had; kept as it "
                      "is: \"99\"\n");

    nlohmann::json doc = nlohmann::json::parse(ReadFile(dir.File("list.json")));
    EXPECT_EQ(doc["projectName"], "House");
    const nlohmann::json& tasks = doc["tasks"];
    // Top level only: "roof" and four imported tasks. "tiles" and "measure" sit in their parents'
    // subtasks.
    ASSERT_EQ(tasks.size(), 5u);
    EXPECT_EQ(tasks[0]["title"], "roof");
    EXPECT_EQ(tasks[0]["id"], 7);
    EXPECT_EQ(tasks[0]["subtasks"][0]["id"], 3);
    struct Expected {
        // A reference into doc, so the table is valid only as long as doc lives and isn't changed.
        const nlohmann::json& task;
        const char* szTitle;
        int nID;
        const char* szDependency;
    };
    // Dependencies follow the renumbering: "1" becomes "8" because "plan" went from 1 to 8, and "
    // 2 " becomes "9", its white space gone. A null dependency means the key must be absent, not
    // merely empty.
    const Expected expected[] = {
        {tasks[1], "plan", 8, nullptr}, {tasks[1]["subtasks"][0], "measure", 9, "8"}, {tasks[2], "dig", 10, "9"},
        {tasks[3], "plant", 11, "99"},  {tasks[4], "water", 12, "after rain"},
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(e.task["title"], e.szTitle);
        EXPECT_EQ(e.task["id"], e.nID) << e.szTitle;
        if (e.szDependency)
            EXPECT_EQ(e.task.value("dependency", ""), e.szDependency) << e.szTitle;
        else
            EXPECT_FALSE(e.task.contains("dependency")) << e.szTitle;
    }
}

TEST(TaskHostImportInto, KeepsWhatARealImporterGaveAndItsDependencies)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("list.json"), kList);
    WriteFile(dir.File("garden.json"), R"({"tasks": [{"title": "plan", "id": 1, "comments": "deep"},
                                                     {"title": "dig", "id": 2, "dependency": "1"}]})");
    // The host makes the Gantt file itself, so the import below reads a file in the plug-in's real
    // format.
    ASSERT_EQ(RunHost(dir, "convert garden.json garden.gan").nExit, 0);
    RunResult r = RunHost(dir, "import ganttconv garden.gan --into list.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "added 2 tasks to list.json, ids 8 to 9 (4 tasks in all)\n");
    nlohmann::json tasks = nlohmann::json::parse(ReadFile(dir.File("list.json")))["tasks"];
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[1]["comments"], "deep");
    EXPECT_EQ(tasks[2]["id"], 9);
    // "dig" depended on "plan", which is now 8; the old "1" would point at no task in the merged
    // list.
    EXPECT_EQ(tasks[2]["dependency"], "8");
}

TEST(TaskHostImportInto, DryRunPrintsWhatWouldBeAddedAndChangesNothing)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("list.json"), kList);
    WriteImport(dir);
    RunResult r = RunHost(dir, "import " + kPlugin + " garden.txt --dry-run --into list.json", kTreeMode);
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // The same figures as the real import gives. Below them each task has its new id and two more
    // spaces of indent per level, so "measure" stands under "plan".
    EXPECT_EQ(r.sOut, "would add 5 tasks to list.json, ids 8 to 12 (7 tasks in all):\n"
                      "  8 plan\n"
                      "    9 measure\n"
                      "  10 dig\n"
                      "  11 plant\n"
                      "  12 water\n");
    // Compared byte for byte: even writing the same list back in another layout would fail here.
    EXPECT_EQ(ReadFile(dir.File("list.json")), kList);

    // An import of no task leaves the list as it was too.
    WriteFile(dir.File("empty.txt"), "");
    r = RunHost(dir, "import " + kPlugin + " empty.txt --into list.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "added no task to list.json (2 tasks in all)\n");
    EXPECT_EQ(ReadFile(dir.File("list.json")), kList);
}

TEST(TaskHostImportInto, TitlesAreShownWithoutControlCharacters)
{
    testpaths::ScratchDir dir;
    // With no id in the list to start above, numbering begins at 1.
    WriteFile(dir.File("list.json"), R"({"tasks": []})");
    WriteFile(dir.File("in.txt"), "a\x1B[2Jb\n");
    RunResult r = RunHost(dir, "import " + kPlugin + " in.txt --into list.json --dry-run");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // Only the escape byte is replaced; "[2J" is printable and harmless without it. One task gives
    // "id 1" rather than a range.
    EXPECT_EQ(r.sOut, "would add 1 task to list.json, id 1 (1 task in all):\n  1 a?[2Jb\n");
}

TEST(TaskHostImportInto, RefusesABadListBeforeTheImportRuns)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("in.txt"), "one\n");
    // The closing brace is the twelfth character, where the parser still wants a value: hence
    // column 12 in the expected message.
    WriteFile(dir.File("broken.json"), "{\"tasks\": [}");
    WriteFile(dir.File("lossy.json"), R"({"tasks": [{"title": "☕"}]})");
    // The importer would throw if it ran: the list's error comes first.
    const std::string sEnv = "TASKCONV_TESTCONV_MODE=throw";
    struct Case {
        std::string sArgs;
        int nExit;
        std::string sErr;
    };
    // The first three rows fail on the list itself, the last two on the command line. Naming
    // broken.json together with -o still gives the usage error, so options are checked before the
    // list is read.
    const Case cases[] = {
        {"--into missing.json", 2, "taskhost: error: cannot read missing.json: No such file or directory\n"},
        {"--into broken.json", 2,
         "taskhost: error: broken.json: line 1, column 12: malformed JSON: syntax error while parsing value - "
         "unexpected '}'; expected '[', '{', or a literal\n"},
        {"--codepage 1252 --into lossy.json", 2,
         "taskhost: error: lossy.json: some characters have no place in code page 1252 and would be lost when the "
         "list is written back (use --codepage 65001)\n"},
        {"--into broken.json -o out.json", 2,
         "taskhost: --into and -o exclude each other: --into writes the list it names (see taskhost --help)\n"},
        {"--dry-run", 2, "taskhost: --dry-run goes with --into (see taskhost --help)\n"},
    };
    for (const Case& c : cases) {
        RunResult r = RunHost(dir, "import " + kPlugin + " in.txt " + c.sArgs, sEnv);
        // An importer that ran would have thrown and given status 1, so the 2 in every row proves
        // that it was never reached.
        EXPECT_EQ(r.nExit, c.nExit) << c.sArgs;
        EXPECT_EQ(r.sErr, c.sErr) << c.sArgs;
        EXPECT_EQ(r.sOut, "") << c.sArgs;
    }
    EXPECT_EQ(ReadFile(dir.File("broken.json")), "{\"tasks\": [}");
}

// --- progress ---

// A list large enough for the counts to be looked at a few times.
std::string ManyTasks(int n)
{
    // The counts are first shown at 1024 tasks, so a test of the progress line needs n of at least
    // that; its callers use 3000.
    std::string s = R"({"tasks": [)";
    for (int i = 0; i < n; ++i)
        s += std::string(i ? "," : "") + R"({"title": "t"})";
    return s + "]}";
}

// Sets the delay before the progress line to zero, so that a run shows it however quickly it ends.
constexpr char kNoDelay[] = "TASKHOST_PROGRESS_DELAY_MS=0";

// The progress line shows counts, is rewritten in place and is blanked at the end.
void ExpectProgressShownAndCleared(const std::string& sErr)
{
    // A prefix check: the line opens with a carriage return, and its first showing comes at 1024
    // tasks read with none written yet.
    EXPECT_EQ(sErr.rfind("\rtaskhost: 1024 tasks read, 0 written", 0), 0u) << sErr;
    // As many spaces as the first line has characters. " written" is found at 29; adding its 8
    // characters gives the line's end, and 1 comes off for the leading carriage return: 36 spaces.
    const std::string sBlank = "\r" + std::string(sErr.find(" written") + 8 - 1, ' ') + "\r";
    // Guards the subtraction below, which would wrap around on a shorter text and make substr
    // throw. ASSERT leaves only this helper, so the calling test goes on.
    ASSERT_GE(sErr.size(), sBlank.size());
    EXPECT_EQ(sErr.substr(sErr.size() - sBlank.size()), sBlank) << sErr;
    EXPECT_EQ(sErr.find('\n'), std::string::npos) << sErr;
}

TEST(TaskHostProgress, NotInAPipeUnlessAskedFor)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("many.json"), ManyTasks(3000));
    // With the delay at zero, the silence here comes from the pipe and not from the run being too
    // short.
    RunResult r = RunHost(dir, "convert many.json out.json", kNoDelay);
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sErr, "");
    EXPECT_EQ(r.sOut, "wrote out.json (3000 tasks)\n");

    r = RunHost(dir, "--progress convert many.json out.json", kNoDelay);
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    ExpectProgressShownAndCleared(r.sErr);
    EXPECT_EQ(r.sOut, "wrote out.json (3000 tasks)\n");

    // An export counts the tasks the exporter reads.
    r = RunHost(dir, "--progress export " + kPlugin + " many.json out.txt", kNoDelay);
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    ExpectProgressShownAndCleared(r.sErr);
}

// Runs taskhost with standard error on a pseudo-terminal; returns what it wrote there.
std::string RunWithTerminalStderr(const testpaths::ScratchDir& dir, const std::string& sArgs, int& nExit)
{
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    int nMaster = posix_openpt(O_RDWR | O_NOCTTY);
    // The other side can't be opened until grantpt and unlockpt have succeeded. On failure nExit
    // is left as the caller set it.
    if (nMaster < 0 || grantpt(nMaster) != 0 || unlockpt(nMaster) != 0)
        return "(no pseudo-terminal)";
    // ptsname returns a buffer it may reuse, so the name is copied at once.
    std::string sSlave = ptsname(nMaster);
    // Held open, so that the terminal stays readable after the host closed it.
    int nSlave = open(sSlave.c_str(), O_RDWR | O_NOCTTY);
    testpaths::ScratchDir output;
    // Only standard error goes to the terminal; standard output goes to a file in a folder of its
    // own and input comes from /dev/null. The progress line can thus depend on standard error
    // alone. A mode inherited from the environment is removed.
    std::string sCommand = "cd " + Quote(dir.Path().string()) + " && env -u TASKCONV_TESTCONV_MODE " + kNoDelay +
                           " " + Quote((testpaths::BinDir() / "taskhost").string()) + " " + sArgs + " >" +
                           Quote(output.File("out")) + " 2>" + Quote(sSlave) + " </dev/null";
    // Nothing reads the terminal until the command has ended, so what it writes must fit in the
    // terminal's buffer.
    int nStatus = std::system(sCommand.c_str());
    // A shell ended by a signal has no exit status and counts as -1.
    nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    // With the other side still open, a read of the drained terminal would wait forever;
    // non-blocking, it returns -1 and ends the loop.
    fcntl(nMaster, F_SETFL, O_NONBLOCK);
    std::string sText;
    char buffer[4096];
    for (ssize_t n; (n = read(nMaster, buffer, sizeof buffer)) > 0;)
        sText.append(buffer, static_cast<std::size_t>(n));
    close(nSlave);
    close(nMaster);
    return sText;
}

TEST(TaskHostProgress, ShownOnATerminal)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("many.json"), ManyTasks(3000));
    // Stays -1 if no terminal could be set up, so the check below fails and prints the reason.
    int nExit = -1;
    std::string sErr = RunWithTerminalStderr(dir, "convert many.json out.json", nExit);
    EXPECT_EQ(nExit, 0) << sErr;
    // No --progress was given: the terminal alone must be enough to bring the line up.
    ExpectProgressShownAndCleared(sErr);
}

}  // namespace
