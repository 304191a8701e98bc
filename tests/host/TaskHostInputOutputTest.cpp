// The built taskhost against hostile inputs and a failing machine: special files, endless and
// oversized inputs, memory and file-size limits, signals, and outputs that are links or belong
// to someone else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "TestPaths.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. The inner #if stays
// on a line of its own because a preprocessor without __has_feature could not parse the call, even
// behind a defined() test.
#define TASKHOST_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TASKHOST_TEST_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using testpaths::ReadFile;
using testpaths::WriteFile;

using testhost::RunHost;
using testhost::RunResult;

// Runs taskhost in dir with the words given, as the options say. A hang is cut off after a
// minute so that a fault fails instead of blocking.
RunResult RunTimed(const testpaths::ScratchDir& dir, const std::string& sArgs, testhost::RunOptions options = {})
{
    // Replaces any timeout the caller set. The options are passed by value, so the caller's own
    // copy stays as it was.
    options.nTimeoutSeconds = 60;
    return testhost::RunHost(dir, sArgs, options);
}

// For runs that differ from the default only in one NAME=value setting, such as the mode of
// testconv.
testhost::RunOptions WithEnv(const std::string& sEnv)
{
    testhost::RunOptions options;
    options.sEnv = sEnv;
    return options;
}

// For ulimit commands: a limit set in the shell is inherited by the process started from it, so it
// binds the host and not this test program.
testhost::RunOptions WithShell(const std::string& sShell)
{
    testhost::RunOptions options;
    options.sShell = sShell;
    return options;
}

// An input that cannot be read or is no valid task list ends with 2; a failed conversion with 1.
constexpr int kInputError = 2;
// The default status in ExpectError, so only refusals of an input have to name theirs.
constexpr int kFailed = 1;

// Compares the whole of standard error, not just its start: a warning beside the error, a second
// line or a missing final newline fails too.
void ExpectError(const RunResult& r, const std::string& sError, int nExit = kFailed)
{
    EXPECT_EQ(r.nExit, nExit) << r.sErr;
    EXPECT_EQ(r.sErr, "taskhost: error: " + sError + "\n");
}

// Lists names only and does not go into subfolders; a test that cares about a subfolder has to
// list it separately.
std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.insert(entry.path().filename().string());
    return files;
}

// 43 bytes long, which the FIFO test relies on: more than its limit of 16 bytes and less than its
// limit of 1M.
const char* const kTasks = R"({"tasks": [{"title": "a"}, {"title": "b"}]})";

// szFile supplies the extension for the link to the device, and szArgs is the complete command
// line with the name that is really read.
struct SpecialInput {
    const char* szName;
    const char* szFile;
    const char* szArgs;
    const char* szError;
};

void PrintTo(const SpecialInput& c, std::ostream* os) { *os << c.szName; }

class TaskHostSpecialInput : public ::testing::TestWithParam<SpecialInput> {};

TEST_P(TaskHostSpecialInput, IsRefusedWithoutBeingRead)
{
    const SpecialInput& c = GetParam();
    testpaths::ScratchDir dir;
    // The link takes its extension from szFile, so the same endless device appears once as
    // zero.gan and once as zero.json. The host cannot refuse it by name and has to look at what
    // the link leads to. Reading it would never reach an end.
    fs::create_symlink("/dev/zero", dir.File(std::string("zero") + fs::path(c.szFile).extension().string()));
    fs::create_directory(dir.File("folder.gan"));
    fs::create_directory(dir.File("folder.json"));
    RunResult r = RunTimed(dir, c.szArgs);
    ExpectError(r, c.szError, kInputError);
    // The refusal has to come before an output is created, so not even an empty o.json may exist.
    EXPECT_FALSE(fs::exists(dir.File("o.json")));
}

// The device goes through convert, import and export, as each of these commands takes an input of
// its own. Folders get a different message from devices.
const SpecialInput kSpecialInputs[] = {
    {"zero device as .gan", "zero.gan", "convert zero.gan o.json",
     "cannot read zero.gan: not a regular file or pipe"},
    {"zero device as .json", "zero.json", "convert zero.json o.json",
     "cannot read zero.json: not a regular file or pipe"},
    {"zero device to an importer", "zero.gan", "import testconv zero.gan -o o.json",
     "cannot read zero.gan: not a regular file or pipe"},
    {"zero device to export", "zero.json", "export testconv zero.json o.json",
     "cannot read zero.json: not a regular file or pipe"},
    {"folder as .gan", "folder.gan", "convert folder.gan o.json", "cannot read folder.gan: it is a folder"},
    {"folder as .json", "folder.json", "convert folder.json o.json", "cannot read folder.json: it is a folder"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, TaskHostSpecialInput, ::testing::ValuesIn(kSpecialInputs));

TEST(TaskHostInput, AFifoIsReadAsAFileIsWithinTheLimit)
{
    // The 43 bytes of kTasks fit into 1M but not into 16. A FIFO has no size to ask for
    // beforehand, so the limit can only be kept by counting while reading.
    for (const auto& [nLimit, bFits] : {std::pair{"1M", true}, std::pair{"16", false}}) {
        testpaths::ScratchDir dir;
        const std::string sFifo = dir.File("pipe.json");
        ASSERT_EQ(::mkfifo(sFifo.c_str(), 0600), 0);
        // The writer blocks in its open until the host opens the FIFO for reading.
        pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child ignores SIGPIPE because a host that stops at the limit may close the FIFO
        // early; the write then returns an error instead of killing the child. It leaves through
        // _exit so that it neither goes on with the tests nor flushes output buffers copied from
        // the parent.
        if (writer == 0) {
            ::signal(SIGPIPE, SIG_IGN);
            int fd = ::open(sFifo.c_str(), O_WRONLY);
            bool bOk = fd >= 0 && ::write(fd, kTasks, std::strlen(kTasks)) > 0;
            ::_exit(bOk ? 0 : 1);
        }
        // Has to run while the writer is alive: each side's open of a FIFO waits for the other
        // side.
        RunResult r = RunTimed(dir, std::string("--max-input-size ") + nLimit + " convert pipe.json o.json");
        int nStatus = 0;
        ::waitpid(writer, &nStatus, 0);
        if (bFits) {
            EXPECT_EQ(r.nExit, 0) << r.sErr;
            EXPECT_EQ(r.sOut, "wrote o.json (2 tasks)\n");
        } else {
            ExpectError(
                r, "cannot read pipe.json: larger than the input limit of 16 bytes (--max-input-size raises it)",
                kInputError);
            EXPECT_FALSE(fs::exists(dir.File("o.json")));
        }
    }
}

TEST(TaskHostInput, StandardStreamsAsInputAndOutput)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("tasks.json"), kTasks);
    // The host makes its own .gan and .mm inputs here. These are ASSERTs because most rows below
    // are meaningless without the files.
    ASSERT_EQ(RunHost(dir, "export ganttconv tasks.json plan.gan").nExit, 0);
    ASSERT_EQ(RunHost(dir, "export mindmapconv tasks.json plan.mm").nExit, 0);
    WriteFile(dir.File("notes.txt"), "just words\n");
    // Shows that a title survives the way out and back before the rows use "b" as their sign of
    // success.
    const std::string sTwoTasks = RunHost(dir, "import ganttconv plan.gan").sOut;
    ASSERT_NE(sTwoTasks.find("\"b\""), std::string::npos);

    // An empty szStdin means the row reads no file from standard input. bPipe chooses between a
    // pipe, which cannot be rewound after a look at the first bytes, and the file itself. The two
    // statuses differ by stage: words of no known format end with 2 before a converter is chosen,
    // while --format=mm forces mindmapconv on a .gan file, so the converter fails and the status
    // is 1.
    struct Case {
        const char* szArgs;
        const char* szStdin;
        bool bPipe;
        int nExit;
        const char* szOut;  // a part of standard output, or of the error for a failure
    } const cases[] = {
        // The format of standard input told from its first bytes, through a pipe and as a file.
        {"convert - out.json", "plan.gan", true, 0, "wrote out.json (2 tasks)"},
        {"convert - out.json", "plan.mm", false, 0, "wrote out.json (2 tasks)"},
        {"convert - out.json", "tasks.json", true, 0, "wrote out.json (2 tasks)"},
        {"convert /dev/stdin out.json", "plan.mm", true, 0, "wrote out.json (2 tasks)"},
        {"convert --format gan - out.json", "plan.gan", true, 0, "wrote out.json (2 tasks)"},
        {"convert - out.json", "notes.txt", true, 2, "cannot tell the format of standard input"},
        {"convert --format=mm - out.json", "plan.gan", true, 1, "mindmapconv could not import standard input"},
        // Standard output: the task list, or an exporter's file, and no "wrote" line beside it.
        {"import ganttconv - -o -", "plan.gan", true, 0, "\"title\": \"b\""},
        {"convert plan.mm -", "", false, 0, "\"title\": \"b\""},
        {"export ganttconv - -", "tasks.json", true, 0, "<project"},
        {"export mindmapconv tasks.json -", "", false, 0, "<map"},
        // A malformed list on standard input is named so.
        {"export ganttconv - out.gan", "notes.txt", true, 2, "standard input: line 1, column 1: malformed JSON"},
    };
    for (const Case& c : cases) {
        testhost::RunOptions options;
        options.nTimeoutSeconds = 60;
        RunResult r =
            RunHost(dir, c.szArgs, options, testhost::StdinSource{*c.szStdin ? dir.File(c.szStdin) : "", c.bPipe});
        EXPECT_EQ(r.nExit, c.nExit) << c.szArgs << " < " << c.szStdin << ": " << r.sErr;
        // A row that succeeds is searched for on standard output and one that fails on standard
        // error, so szOut needs no field to say where it belongs.
        EXPECT_NE((c.nExit == 0 ? r.sOut : r.sErr).find(c.szOut), std::string::npos)
            << c.szArgs << " < " << c.szStdin << ": " << r.sOut << r.sErr;
        // Successful rows that do not name out.json send the document itself to standard output,
        // where a "wrote" line would spoil it for whoever reads it.
        if (c.nExit == 0 && std::string(c.szArgs).find("out.json") == std::string::npos) {
            EXPECT_EQ(r.sOut.find("wrote"), std::string::npos) << c.szArgs;
        }
        // A "-" taken for an ordinary output name would leave a file called "-" in the folder.
        EXPECT_FALSE(fs::exists(dir.File("-"))) << c.szArgs;
        // Without this a later row could find the result of an earlier one. remove does not mind a
        // missing file, as after the rows that fail.
        fs::remove(dir.File("out.json"));
    }
}

TEST(TaskHostInput, AnOutputThatIsTheInputIsRefusedUnlessInPlace)
{
    testpaths::ScratchDir dir;
    // Kept as exact text, so that even a rewrite with the same tasks in another layout counts as a
    // change.
    const std::string sHandWritten = "{\"tasks\": [{\"title\": \"a\"}, {\"title\": \"b\"}]}";
    WriteFile(dir.File("plan.json"), sHandWritten);
    fs::create_symlink("plan.json", dir.File("link.json"));
    // "./link.json" shares no spelling with "plan.json", so comparing names is not enough: the
    // host has to notice that both lead to one file. Export and import must check it as convert
    // does.
    for (const char* szArgs : {"convert plan.json plan.json", "convert plan.json ./link.json",
                               "export testconv plan.json plan.json", "import testconv plan.json -o plan.json"}) {
        RunResult r = RunHost(dir, szArgs);
        EXPECT_EQ(r.nExit, kInputError) << szArgs;
        EXPECT_NE(r.sErr.find("give --in-place to replace it"), std::string::npos) << szArgs << ": " << r.sErr;
        EXPECT_EQ(ReadFile(dir.File("plan.json")), sHandWritten) << szArgs;
    }
    RunResult r = RunHost(dir, "convert --in-place plan.json plan.json");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    // The input has to be read completely before the output replaces it; otherwise the two tasks
    // would be gone.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(dir.File("plan.json")))["tasks"].size(), 2u);
    EXPECT_TRUE(fs::is_symlink(dir.File("link.json")));
}

TEST(TaskHostInput, AnInputBeyondTheSizeLimitIsRefusedAndTheOptionRaisesIt)
{
    testpaths::ScratchDir dir;
    // 22 characters before the title, 200 in it and 4 after it make 226 bytes: over the limit of
    // 100, under that of 1K. big.txt has 301 bytes and lies between them too.
    std::string sBig = R"({"tasks": [{"title": ")" + std::string(200, 'x') + "\"}]}";
    WriteFile(dir.File("big.json"), sBig);
    WriteFile(dir.File("big.txt"), std::string(300, 'x') + "\n");

    const std::string sLimit = "larger than the input limit of 100 bytes (--max-input-size raises it)";
    ExpectError(RunTimed(dir, "--max-input-size 100 convert big.json o.json"), "cannot read big.json: " + sLimit,
                kInputError);
    // Uses the form with "=" and an import without -o, so the limit also holds for a file that a
    // plug-in reads.
    ExpectError(RunTimed(dir, "--max-input-size=100 import testconv big.txt"), "cannot read big.txt: " + sLimit,
                kInputError);
    ExpectError(RunTimed(dir, "--max-input-size 100 export testconv big.json o.txt"),
                "cannot read big.json: " + sLimit, kInputError);

    // If the K were ignored, the limit would be 1 byte and the run would fail, so success shows
    // that the suffix multiplies. The lower-case k below must do the same.
    RunResult r = RunTimed(dir, "--max-input-size 1K convert big.json o.json");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    r = RunTimed(dir, "--max-input-size 1k import testconv big.txt");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_NE(r.sOut.find(std::string(300, 'x')), std::string::npos);

    // In the first entry the word "convert" lands in the place of the value and is no size. The
    // last number is larger than 64 bits can hold and must be refused, not wrapped round to a
    // smaller limit.
    for (const char* szWrong : {"--max-input-size", "--max-input-size x", "--max-input-size 0",
                                "--max-input-size 5T", "--max-input-size 99999999999999999999"}) {
        r = RunTimed(dir, std::string(szWrong) + " convert big.json o.json");
        EXPECT_EQ(r.nExit, 2) << szWrong << ": " << r.sErr;
    }
}

TEST(TaskHostMemory, APlugInOutOfMemoryIsAFailedRun)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("tasks.json"), kTasks);
    WriteFile(dir.File("in.txt"), "a\n");
    // In this mode testconv runs out of memory on purpose. The host has to turn that into its
    // usual one-line error and status 1 instead of crashing.
    ExpectError(RunTimed(dir, "export testconv tasks.json out.txt", WithEnv("TASKCONV_TESTCONV_MODE=nomem")),
                "testconv ran out of memory during export");
    ExpectError(RunTimed(dir, "import testconv in.txt", WithEnv("TASKCONV_TESTCONV_MODE=nomem")),
                "testconv ran out of memory during import");
    // Comparing the complete listing shows that neither out.txt nor a temporary file was left by
    // either run.
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"in.txt", "tasks.json"}));
}

// A large task list read and written under address-space limits from tight to ample: each run
// either succeeds or fails with "out of memory", never ends by a signal, and leaves no
// temporary file.
TEST(TaskHostMemory, ALargeTaskListUnderAMemoryLimitSucceedsOrReportsOutOfMemory)
{
#ifdef TASKHOST_TEST_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory makes an address-space limit meaningless";
#else
    testpaths::ScratchDir dir;
    // Each of the 40000 entries has one subtask, so 80000 tasks are held in memory, along with
    // their attributes and people.
    std::string sJson = R"({"tasks": [)";
    for (int i = 0; i < 40000; ++i)
        sJson +=
            std::string(i ? "," : "") + R"({"title": "task )" + std::to_string(i) +
            R"(", "attributes": {"a": "1", "b": "2"}, "allocatedTo": ["x", "y"], "subtasks": [{"title": "s"}]})";
    sJson += "]}";
    WriteFile(dir.File("big.json"), sJson);
    int nSucceeded = 0, nOutOfMemory = 0;
    // 40, 55, 70 and so on up to 400 gives 25 limits, each tried with three outputs: 75 runs in
    // all.
    for (int nMegabytes = 40; nMegabytes <= 400; nMegabytes += 15) {
        // A converter cannot say why it failed: out of memory is one of its failures.
        for (const char* szOutput : {"out.json", "out.gan", "out.mm"}) {
            // ulimit -v counts in KiB, hence the factor of 1024: 40 MB becomes 40960.
            RunResult r = RunTimed(dir, std::string("convert big.json ") + szOutput,
                                   WithShell("ulimit -v " + std::to_string(nMegabytes * 1024)));
            if (r.nExit == 0) {
                ++nSucceeded;
            } else {
                // Any status other than 0 and 1 is a failure here, including one that stands for a
                // signal or for a bad input.
                EXPECT_EQ(r.nExit, 1) << nMegabytes << " MB: " << r.sErr;
                EXPECT_TRUE(r.sErr.find("out of memory") != std::string::npos ||
                            r.sErr.find("(the converter reported failure)") != std::string::npos)
                    << nMegabytes << " MB: " << r.sErr;
                ++nOutOfMemory;
            }
            // Outputs of earlier, successful runs stay in the folder, so the three names are taken
            // out of the listing whether or not this run wrote one. Only big.json may remain.
            std::set<std::string> files = FilesIn(dir.Path());
            for (const char* sz : {"out.json", "out.gan", "out.mm"})
                files.erase(sz);
            EXPECT_EQ(files, std::set<std::string>{"big.json"}) << nMegabytes << " MB";
        }
    }
    // If the host's memory use changed so much that all runs ended alike, the loop would prove
    // nothing. These two checks make sure that the limits still reach from failure to success.
    EXPECT_GT(nOutOfMemory, 0) << "no limit was tight enough";
    EXPECT_GT(nSucceeded, 0) << "no limit was ample enough";
#endif
}

// The ways an output is written: by the host itself, and by a plug-in's exporter.
const char* const kWriters[] = {"convert tasks.json ", "export testconv tasks.json ",
                                "export ganttconv tasks.json ", "export mindmapconv tasks.json "};

TEST(TaskHostOutput, ASignalOrAFileSizeLimitLeavesNoTemporaryAndTheOldOutput)
{
    testpaths::ScratchDir dir;
    // The title of 10000 characters makes each new output larger than the file-size limit used
    // below, while the old "precious" stays far under it.
    WriteFile(dir.File("tasks.json"), R"({"tasks": [{"title": ")" + std::string(10000, 'x') + "\"}]}");
    WriteFile(dir.File("out.json"), "precious");
    WriteFile(dir.File("out.txt"), "precious");
    const std::set<std::string> before = FilesIn(dir.Path());

    for (const char* szMode : {"TASKCONV_TESTCONV_MODE=term", "TASKCONV_TESTCONV_MODE=kill"}) {
        RunResult r = RunTimed(dir, "export testconv tasks.json out.txt", WithEnv(szMode));
        // Only a non-zero status is asked for, since the number depends on how the run was ended.
        // The listing below is what counts.
        EXPECT_NE(r.nExit, 0);
        EXPECT_EQ(FilesIn(dir.Path()), before) << szMode;
    }
    RunResult r;

    // 4 blocks (2 to 4 KiB, as the shell counts them) take the old outputs but not the new ones.
    for (const char* szWriter : kWriters) {
        // Only "convert" starts with a 'c'. It tells the format from the extension and would
        // refuse .txt, while export has its plug-in named and takes any output name.
        std::string sOutput = szWriter[0] == 'c' ? "out.json" : "out.txt";
        r = RunTimed(dir, szWriter + sOutput, WithShell("ulimit -f 4"));
        EXPECT_EQ(r.nExit, 1) << szWriter;
        // Going over the limit raises SIGXFSZ, which by default ends the process. Status 1 with
        // the system's text for EFBIG shows that the host survived it and got the error from a
        // write.
        EXPECT_NE(r.sErr.find("File too large"), std::string::npos) << szWriter << ": " << r.sErr;
        EXPECT_EQ(ReadFile(dir.File(sOutput)), "precious");
        EXPECT_EQ(FilesIn(dir.Path()), before);
    }
}

// Uses lstat, which does not follow symbolic links, so the caller can tell a link from the file it
// names. The structure starts zeroed, so a failed call returns zeros and not stray values.
struct stat StatOf(const std::string& sPath)
{
    struct stat st {};
    EXPECT_EQ(::lstat(sPath.c_str(), &st), 0) << sPath;
    return st;
}

TEST(TaskHostOutput, ReplacedFilesKeepModeOwnerAndLinks)
{
    for (const char* szWriter : kWriters) {
        // The same checks run for each writer; this adds the writer's command to a failure
        // message, which would otherwise not tell them apart.
        SCOPED_TRACE(szWriter);
        testpaths::ScratchDir dir;
        WriteFile(dir.File("tasks.json"), kTasks);
        const std::string sExpected = ReadFile(dir.File("tasks.json"));

        // Mode, and (where the test may give a file away) owner and group.
        const bool bRoot = ::geteuid() == 0;
        // 0640 is chosen to be noticed if lost: a newly created file usually gets 0644 or 0600,
        // depending on the umask and on how it is made.
        WriteFile(dir.File("mode.json"), "old");
        ::chmod(dir.File("mode.json").c_str(), 0640);
        // Only root may give a file to another user, so without root the owner is not tested. The
        // two ids differ from each other, so a mix-up of user and group shows.
        if (bRoot) {
            ASSERT_EQ(::chown(dir.File("mode.json").c_str(), 12345, 23456), 0);
        }
        RunResult r = RunTimed(dir, std::string(szWriter) + "mode.json");
        ASSERT_EQ(r.nExit, 0) << r.sErr;
        struct stat st = StatOf(dir.File("mode.json"));
        // The mask keeps the permission, set-id and sticky bits and drops the file type, which
        // st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (bRoot) {
            EXPECT_EQ(st.st_uid, 12345u);
            EXPECT_EQ(st.st_gid, 23456u);
        }

        // A hard link: both names see the new content.
        WriteFile(dir.File("linked.json"), "old");
        // A rename over linked.json would give that name a new inode: other-name.json would keep
        // "old" and the link count would fall to 1. So the content has to go into the existing
        // inode here.
        fs::create_hard_link(dir.File("linked.json"), dir.File("other-name.json"));
        r = RunTimed(dir, std::string(szWriter) + "linked.json");
        ASSERT_EQ(r.nExit, 0) << r.sErr;
        EXPECT_EQ(ReadFile(dir.File("other-name.json")), ReadFile(dir.File("linked.json")));
        EXPECT_EQ(StatOf(dir.File("linked.json")).st_nlink, 2u);
        // Equal contents alone would also pass if neither name had been written.
        EXPECT_NE(ReadFile(dir.File("linked.json")), "old");

        // A symbolic link stays one; the file it names is replaced, in its own folder.
        fs::create_directory(dir.File("real"));
        WriteFile(dir.File("real/target.json"), "old");
        // The target is relative to the folder of the link. Replacing the link by a rename would
        // turn it into a regular file and leave real/target.json as it was, which the two checks
        // after the run would catch.
        fs::create_symlink("real/target.json", dir.File("link.json"));
        r = RunTimed(dir, std::string(szWriter) + "link.json");
        ASSERT_EQ(r.nExit, 0) << r.sErr;
        EXPECT_TRUE(S_ISLNK(StatOf(dir.File("link.json")).st_mode));
        EXPECT_NE(ReadFile(dir.File("real/target.json")), "old");
        // A temporary file made beside the real target must be gone as well, and the listing of
        // the outer folder would not show it.
        EXPECT_EQ(FilesIn(dir.File("real")), std::set<std::string>{"target.json"});

        // A name as long as the folder takes.
        std::string sLong = std::string(250, 'n') + ".json";
        // 250 characters and ".json" make 255, the usual longest name on Linux file systems. A
        // temporary name built by adding to the output's name would be too long, so the host must
        // not depend on one.
        r = RunTimed(dir, std::string(szWriter) + sLong);
        EXPECT_EQ(r.nExit, 0) << r.sErr;
        EXPECT_NE(ReadFile(dir.File(sLong)), "");
    }
}

TEST(TaskHostCodePage, EveryLossIsNamedAndMergedNamesFail)
{
    testpaths::ScratchDir dir;
    std::string sTasks = R"({"tasks": [)";
    // Eight titles lose characters, and so does the comment of the task added after the loop,
    // whose title "ok" does not: nine lossy texts in all.
    for (int i = 0; i < 8; ++i)
        sTasks += std::string(i ? ", " : "") + R"({"title": "标题 )" + std::to_string(i) + R"("})";
    sTasks += R"(, {"title": "ok", "comments": "注释"}]})";
    WriteFile(dir.File("lossy.json"), sTasks);
    RunResult r = RunTimed(dir, "--codepage 1252 export testconv lossy.json out.txt");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    const std::string sLoss = ": some characters have no place in code page 1252 and became '?'\n";
    std::string sExpected;
    // The first five losses are named one by one and the other four only counted, which gives the
    // "4 more" in the line after them.
    for (int i = 0; i < 5; ++i)
        sExpected += "taskhost: warning: lossy.json: tasks[" + std::to_string(i) + "].title" + sLoss;
    sExpected += "taskhost: warning: lossy.json: 4 more texts lost characters the same way\n";
    EXPECT_EQ(r.sErr, sExpected);

    // With --strict the first loss ends the run, so one error replaces the whole list of warnings.
    // The status is 2 because the loss lies in reading the input.
    ExpectError(RunTimed(dir, "--codepage 1252 --strict export testconv lossy.json out.txt"),
                "lossy.json: tasks[0].title: some characters have no place in code page 1252 and became '?' "
                "(--strict refuses any loss)",
                kInputError);

    WriteFile(dir.File("attributes.json"),
              R"({"tasks": [{"title": "a", "attributes": {"颜色": "红", "尺寸": "大"}}]})");
    ExpectError(
        RunTimed(dir, "--codepage 1252 convert attributes.json out.json"),
        "attributes.json: tasks[0].attributes: the names \"颜色\" and \"尺寸\" both become \"??\" in code page 1252",
        kInputError);
    WriteFile(dir.File("people.json"), R"({"tasks": [{"title": "a", "allocatedTo": ["张三", "李四"]}]})");
    // The index [1] points at the second person, the one whose name collides with an earlier one.
    ExpectError(
        RunTimed(dir, "--codepage 1252 convert people.json out.json"),
        "people.json: tasks[0].allocatedTo[1]: the people \"张三\" and \"李四\" both become \"??\" in code page 1252",
        kInputError);
    EXPECT_FALSE(fs::exists(dir.File("out.json")));
    // The same name twice is the file's own choice, not a loss.
    WriteFile(dir.File("twice.json"), R"({"tasks": [{"title": "a", "allocatedTo": ["Anna", "Anna"]}]})");
    // Both names are the same before any conversion, so the code page merges nothing and the run
    // succeeds.
    EXPECT_EQ(RunTimed(dir, "--codepage 1252 convert twice.json out.json").nExit, 0);

    // Written the other way: bytes a plug-in gives that are no UTF-8 under code page 65001.
    WriteFile(dir.File("bytes.txt"), "fine\nbad \xFF byte\n");
    // The byte FF cannot occur in UTF-8. It stands in the second line, so the warning names
    // tasks[1], and it names out.json because the loss appears in what is written.
    r = RunTimed(dir, "import testconv bytes.txt -o out.json");
    EXPECT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sErr, "taskhost: warning: out.json: tasks[1].title: some bytes are not valid in code page 65001 and "
                      "became U+FFFD\n");
    // Status 1, unlike the strict export above, since here the loss lies in the plug-in's result
    // and not in an input list. Without -o the message names standard output.
    ExpectError(RunTimed(dir, "--strict import testconv bytes.txt"),
                "standard output: tasks[1].title: some bytes are not valid in code page 65001 and became U+FFFD "
                "(--strict refuses any loss)");
}

// The extension of szFile picks the plug-in, as convert is given no format. szError is the
// complete message after "taskhost: error: ".
struct BadImport {
    const char* szName;
    const char* szFile;
    std::string sContent;
    const char* szError;
};

void PrintTo(const BadImport& c, std::ostream* os) { *os << c.szName; }

class TaskHostFailedImport : public ::testing::TestWithParam<BadImport> {};

TEST_P(TaskHostFailedImport, SaysWhatIsWrongWithTheFile)
{
    const BadImport& c = GetParam();
    testpaths::ScratchDir dir;
    WriteFile(dir.File(c.szFile), c.sContent);
    ExpectError(RunTimed(dir, std::string("convert ") + c.szFile + " out.json"), c.szError);
}

// Gives nLevels task elements inside one another, plus the two outer elements. With 10001 the
// tasks alone are already one level beyond the limit of 10000.
std::string NestedProject(int nLevels)
{
    std::string s = "<project><tasks>";
    for (int i = 0; i < nLevels; ++i)
        s += "<task>";
    for (int i = 0; i < nLevels; ++i)
        s += "</task>";
    return s + "</tasks></project>";
}

const BadImport kBadImports[] = {
    {"unclosed element", "a.gan", "<project>\n  <tasks>\n  </project>\n",
     "ganttconv could not import a.gan: not well-formed at line 3, column 5 (Start-end tags mismatch)"},
    {"wrong document element", "b.gan", "<map><node TEXT=\"a\"/></map>",
     "ganttconv could not import b.gan: document element \"map\" where \"project\" was expected"},
    {"wrong document element of a map", "c.mm", "<project/>",
     "mindmapconv could not import c.mm: document element \"project\" where \"map\" was expected"},
    {"entity declaration", "d.mm", "<!DOCTYPE map [<!ENTITY e \"x\">]><map><node TEXT=\"&e;\"/></map>",
     "mindmapconv could not import d.mm: an entity declaration is refused (entities are never expanded)"},
    {"too deep", "e.gan", NestedProject(10001),
     "ganttconv could not import e.gan: elements nested deeper than 10000 levels"},
    {"duplicate attribute", "g.gan", "<project>\n  <tasks name=\"first\" name=\"second\"/>\n</project>\n",
     "ganttconv could not import g.gan: not well-formed at line 2, column 23: duplicate attribute \"name\""},
    {"undefined entity", "h.mm", "<map>\n<node TEXT=\"Tom &foo; Jerry\"/></map>",
     "mindmapconv could not import h.mm: not well-formed at line 2, column 17: undefined entity \"&foo;\""},
    {"raw < in a value before a later parse error", "i.mm", "<map>\n<node TEXT=\"a<b\"/>\n<node></map>",
     "mindmapconv could not import i.mm: not well-formed at line 2, column 14: \"<\" in the value of attribute "
     "\"TEXT\""},
    {"nothing wrong the host can see", "f.gan", "<project><tasks/></project>",
     "ganttconv could not import f.gan (the converter reported failure)"},
};

INSTANTIATE_TEST_SUITE_P(Files, TaskHostFailedImport, ::testing::ValuesIn(kBadImports));

}  // namespace
