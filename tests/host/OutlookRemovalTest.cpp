// taskhost import outlooktasks --remove run as a person runs it: a task leaves its source only
// once the output that holds it is written, only when --remove (or a person at the dialog) asked
// for it, and the task removed is the one imported. Each case runs over a JSON folder and an
// iCalendar file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "TestPaths.h"

namespace {

using testhost::Quote;
using testhost::RunResult;
using testpaths::ReadFile;
using testpaths::WriteFile;

// Runs the import with --remove over small sources and compares the exit status, the messages, the
// output and what is left in the source. SourceText builds the same tasks as a JSON folder or an
// iCalendar file, and SourceSubjects reads back what remains. The OutlookRemoval fixture runs its
// tests once for each form and remembers the written bytes, so that SourceUnchanged can prove that
// nothing was touched. ICalendarRemoval holds the cases that exist for iCalendar alone.
struct SourceTask {
    std::string sUid;  // "" for an iCalendar task without UID
    std::string sSubject;
    std::string sExtraJson = "";  // more fields of a JSON folder task: ", \"body\": \"x\""
    std::string sExtraIcs = "";   // more lines of a VTODO: "DESCRIPTION:x\r\n"
};

enum class Store { Json, Ics };

// The subjects stand in alphabetical order, the order in which the titles are expected in the
// output.
const std::vector<SourceTask>& ThreeTasks()
{
    static const std::vector<SourceTask> tasks = {{"A", "Alpha"}, {"B", "Bravo"}, {"C", "Charlie"}};
    return tasks;
}

// The source file of these tasks; sPadding makes it larger than the tasks (a note of the folder,
// an event of the calendar).
std::string SourceText(Store store, const std::vector<SourceTask>& tasks, const std::string& sPadding = "")
{
    std::string s;
    // The extra fields are pasted in as they are, so the caller supplies the syntax: a JSON extra
    // starts with its comma, an iCalendar extra ends its lines with "\r\n". A task {"A", "Alpha"}
    // without extras becomes {"entryId": "A", "subject": "Alpha"}.
    if (store == Store::Json) {
        s = "{\"notes\": \"" + sPadding + "\", \"tasks\": [";
        for (std::size_t i = 0; i < tasks.size(); ++i)
            s += std::string(i ? ", " : "") + "{\"entryId\": \"" + tasks[i].sUid + "\", \"subject\": \"" +
                 tasks[i].sSubject + "\"" + tasks[i].sExtraJson + "}";
        return s + "]}\n";
    }
    s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Tasks//EN\r\n";
    if (!sPadding.empty())
        s += "BEGIN:VEVENT\r\nUID:pad\r\nDTSTAMP:20240102T080000Z\r\nDESCRIPTION:" + sPadding + "\r\nEND:VEVENT\r\n";
    // An empty sUid leaves the UID line out altogether, whereas the JSON form above writes an
    // empty entryId.
    for (const SourceTask& t : tasks)
        s += "BEGIN:VTODO\r\n" + (t.sUid.empty() ? std::string() : "UID:" + t.sUid + "\r\n") +
             "DTSTAMP:20240102T080000Z\r\nSUMMARY:" + t.sSubject + "\r\n" + t.sExtraIcs + "END:VTODO\r\n";
    return s + "END:VCALENDAR\r\n";
}

// The subjects a source file holds now.
std::vector<std::string> SourceSubjects(Store store, const std::string& sPath)
{
    std::vector<std::string> subjects;
    const std::string sText = ReadFile(sPath);
    if (store == Store::Json) {
        // A damaged folder throws here, which GoogleTest reports as a failure, so it cannot pass
        // for an empty one.
        const nlohmann::json doc = nlohmann::json::parse(sText);
        for (const auto& task : doc["tasks"])
            subjects.push_back(task.value("subject", ""));
        return subjects;
    }
    // The match starts at the line feed and is 9 characters long, so the subject runs from n + 9
    // up to the next '\r'.
    for (std::size_t n = sText.find("\nSUMMARY:"); n != std::string::npos; n = sText.find("\nSUMMARY:", n + 1))
        subjects.push_back(sText.substr(n + 9, sText.find('\r', n) - n - 9));
    return subjects;
}

// Keeps the order of the document, as one caller compares the whole list; a title that is no
// string throws.
std::vector<std::string> Titles(const nlohmann::json& doc)
{
    std::vector<std::string> titles;
    for (const auto& task : doc["tasks"])
        titles.push_back(task["title"]);
    return titles;
}

// GoogleTest makes a new fixture, and with it a new scratch folder, for each test and form, but
// not for the cases looped over within one test.
class OutlookRemoval : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override
    {
        WriteFile(m_dir.File("servers.ini"),
                  "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
        m_sSource = GetParam() == Store::Json ? "folder.json" : "tasks.ics";
    }
    // Has to be called again before a further run that needs the tasks, as a removal empties the
    // source; it also renews the bytes SourceUnchanged compares with.
    void WriteSource(const std::vector<SourceTask>& tasks, const std::string& sPadding = "")
    {
        m_sWritten = SourceText(GetParam(), tasks, sPadding);
        WriteFile(m_dir.File(m_sSource), m_sWritten);
    }
    // Compares bytes, not tasks, so a source rewritten with the same tasks in another layout
    // counts as changed.
    bool SourceUnchanged() const { return ReadFile(m_dir.File(m_sSource)) == m_sWritten; }
    // The names are relative to the scratch folder, so a run keeps its profile there, and UTC
    // fixes the offset of the dates in the output. One test also puts this text into a shell
    // command of its own.
    static std::string Env()
    {
        return "HOME=. TZ=UTC TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config";
    }
    // sShell is shell text for the run, such as the ulimit that makes the source impossible to
    // rewrite.
    RunResult Import(const std::string& sArgs, const std::string& sShell = "")
    {
        return testhost::RunHost(m_dir, "import outlooktasks --from " + m_sSource + " " + sArgs,
                                 testhost::RunOptions{Env(), sShell, 60});
    }
    // Leaves the profile as an earlier import would have: 1 is what a run with --remove stores.
    void StoreOption(const std::string& sValue)
    {
        WriteFile(m_dir.File("config/taskhost.ini"), "[Importers\\Outlook]\nRemoveOutlookTasks=" + sValue + "\n");
    }

    testpaths::ScratchDir m_dir;
    std::string m_sSource;
    std::string m_sWritten;
};

// The runs that must not remove anything, and what they say.
struct KeepCase {
    const char* szName;
    const char* szStoredOption;  // "" for none
    const char* szArgs;
    int nExit;
    const char* szSays;  // on standard error, or standard output for a successful run
};

// Exit 1 stands for an output that could not be written, 2 for a command refused because of its
// arguments, and 0 for a run that succeeds without removing. /dev/full is the Linux device on
// which a write fails for lack of space. A stored 1 alone must not remove anything under --yes;
// --remove has to be given as well.
const KeepCase kKeepCases[] = {
    {"output folder missing", "", "--yes --remove -o nodir/out.json", 1, "cannot write nodir/out.json"},
    {"output a device", "", "--yes --remove -o /dev/full", 1, "cannot write /dev/full"},
    {"dry run with remove", "", "--yes --remove --into list.json --dry-run", 2, "--dry-run"},
    {"dry run after a removing run", "1", "--yes --into list.json --dry-run", 0, "would add 3 tasks to list.json"},
    {"yes without remove after a removing run", "1", "--yes -o out.json", 0, "wrote out.json (3 tasks)\n"},
    {"a stored 2 is no request", "2", "--yes -o out.json", 0, "wrote out.json (3 tasks)\n"},
    {"missing list to add to", "", "--yes --remove --into missing.json", 2, "missing.json"},
};

TEST_P(OutlookRemoval, NothingLeavesTheSourceUnlessItIsWrittenAndRemovalWasAskedFor)
{
    for (const KeepCase& c : kKeepCases) {
        SCOPED_TRACE(c.szName);
        WriteSource(ThreeTasks());
        WriteFile(m_dir.File("list.json"), "{\"tasks\": []}\n");
        // The cases share one folder, so an option stored by the case before would otherwise carry
        // over. Removing a file that does not exist is no error.
        std::filesystem::remove(m_dir.File("config/taskhost.ini"));
        if (*c.szStoredOption)
            StoreOption(c.szStoredOption);
        const RunResult r = Import(c.szArgs);
        EXPECT_EQ(r.nExit, c.nExit) << r.sErr;
        // A successful run is judged by its standard output, a failed one by its error stream.
        EXPECT_NE((c.nExit == 0 ? r.sOut : r.sErr).find(c.szSays), std::string::npos) << r.sOut << r.sErr;
        EXPECT_EQ(r.sErr.find("removed"), std::string::npos) << r.sErr;
        // What a stored 1 asked for and did not get is told; a stored 2 asks for nothing.
        EXPECT_EQ(r.sErr.find("the stored option asked to take 3 tasks out of the source") != std::string::npos,
                  std::string(c.szStoredOption) == "1")
            << r.sErr;
        EXPECT_EQ(r.sOut.find("removed"), std::string::npos) << r.sOut;
        EXPECT_TRUE(SourceUnchanged()) << ReadFile(m_dir.File(m_sSource));
        // Holds for the dry runs too, which name this list as their target but may only tell what
        // they would add.
        EXPECT_EQ(ReadFile(m_dir.File("list.json")), "{\"tasks\": []}\n");
        // The option is stored as 0 or 1 only.
        const std::string sProfile = ReadFile(m_dir.File("config/taskhost.ini"));
        EXPECT_TRUE(sProfile.empty() || sProfile.find("RemoveOutlookTasks=2") == std::string::npos) << sProfile;
    }
}

TEST_P(OutlookRemoval, StandardOutputThatCannotBeWrittenRemovesNothing)
{
    WriteSource(ThreeTasks());
    // Built by hand because Import hands standard output back as text, while here it has to be a
    // device that refuses the data. Input comes from /dev/null, so no terminal is there to answer
    // a dialog.
    const std::string sCommand = "cd " + Quote(m_dir.Path().string()) + " && env " + Env() + " " +
                                 Quote((testpaths::BinDir() / "taskhost").string()) +
                                 " import outlooktasks --yes --remove --from " + m_sSource +
                                 " >/dev/full 2>err.txt </dev/null";
    // system returns a wait status, not the exit code, hence the macros below.
    const int nStatus = std::system(sCommand.c_str());
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 1) << ReadFile(m_dir.File("err.txt"));
    EXPECT_NE(ReadFile(m_dir.File("err.txt")).find("cannot write to standard output"), std::string::npos)
        << ReadFile(m_dir.File("err.txt"));
    EXPECT_TRUE(SourceUnchanged());
}

TEST_P(OutlookRemoval, RemoveTakesTheWrittenTasksOutAtOnceAndSaysSo)
{
    WriteSource(ThreeTasks());
    RunResult r = Import("--yes --remove -o out.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // The whole text is compared, so the removal has to be reported after the output is written,
    // with nothing else between or after.
    EXPECT_EQ(r.sOut, "wrote out.json (3 tasks)\nremoved 3 tasks from " + m_sSource + "\n");
    EXPECT_EQ(Titles(nlohmann::json::parse(ReadFile(m_dir.File("out.json")))),
              (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    EXPECT_TRUE(SourceSubjects(GetParam(), m_dir.File(m_sSource)).empty());

    // With the list on standard output the line goes to the error stream; also under --quiet.
    WriteSource(ThreeTasks());
    r = Import("--yes --remove --quiet");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sErr, "removed 3 tasks from " + m_sSource + "\n");
    // Parsing the whole of standard output also shows that the removal line did not get mixed into
    // the list.
    EXPECT_EQ(Titles(nlohmann::json::parse(r.sOut)).size(), 3u);
}

TEST_P(OutlookRemoval, ASourceThatCannotBeRewrittenKeepsEveryTaskAndNamesThem)
{
    // The rewritten source is larger than the file-size limit, the output is not.
    WriteSource(ThreeTasks(), std::string(200 * 1024, 'x'));
    // The padding is 204800 bytes. 128 blocks allow 65536 bytes where the shell counts in 512 and
    // 131072 where it counts in 1024, so the source is over the limit either way, and the output
    // of three short tasks is far below it.
    const RunResult r = Import("--yes --remove -o out.json", "ulimit -f 128");
    EXPECT_EQ(r.nExit, 1) << r.sErr;
    for (const char* szSubject : {"Alpha", "Bravo", "Charlie"})
        EXPECT_NE(r.sErr.find("\"" + std::string(szSubject) + "\" stayed in it"), std::string::npos) << r.sErr;
    // This is the system's text for EFBIG. A process that leaves SIGXFSZ at its default is ended
    // by the signal instead and could not report the tasks.
    EXPECT_NE(r.sErr.find("File too large"), std::string::npos) << r.sErr;
    EXPECT_NE(r.sErr.find("3 tasks of 3 stayed in " + m_sSource), std::string::npos) << r.sErr;
    EXPECT_TRUE(SourceUnchanged());
    // The failure comes after the output was written, so the tasks are now in both files: a
    // removal that fails leaves duplicates, not losses.
    EXPECT_EQ(Titles(nlohmann::json::parse(ReadFile(m_dir.File("out.json")))).size(), 3u);
}

TEST_P(OutlookRemoval, CharactersTheCodePageCannotHoldAreWarnedOfOrUnderStrictFailBeforeAnyRemoval)
{
    const bool bJson = GetParam() == Store::Json;
    // The first title holds an e with acute, which code page 1252 has, and two characters it
    // lacks. The second task has a plain title and puts its Cyrillic text in the body, so the two
    // warnings must name different fields.
    WriteSource(
        {{"A", "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC"},
         {"B", "Notes", bJson ? ", \"body\": \"\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8\"" : "",
          bJson ? "" : "DESCRIPTION:\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8\r\n"}});
    RunResult r = Import("--codepage 1252 --strict --yes --remove -o out.json");
    EXPECT_EQ(r.nExit, 1) << r.sErr;
    EXPECT_NE(r.sErr.find(m_sSource + ": tasks[0].title: some characters have no place in code page 1252"),
              std::string::npos)
        << r.sErr;
    // Strict has to stop before the output is written, since a written output is what allows the
    // removal.
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.json")));
    EXPECT_TRUE(SourceUnchanged());

    r = Import("--codepage 1252 --yes --keep -o out.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_NE(r.sErr.find("warning: " + m_sSource + ": tasks[0].title: some characters"), std::string::npos)
        << r.sErr;
    EXPECT_NE(r.sErr.find("warning: " + m_sSource + ": tasks[1].comments: some characters"), std::string::npos)
        << r.sErr;
    // "Notes" fits the code page, so a warning about it would mean that the field was named
    // wrongly.
    EXPECT_EQ(r.sErr.find("tasks[1].title"), std::string::npos) << r.sErr;
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(m_dir.File("out.json")));
    // One question mark for each lost character, not for each of its three bytes; the accented
    // letter survives and is written as UTF-8 again.
    EXPECT_EQ(doc["tasks"][0]["title"], "Caf\xC3\xA9 ??");
}

TEST_P(OutlookRemoval, CompletionWithoutDateIsDoneNowAndDatesBeyond32BitsAreNotSet)
{
    const bool bJson = GetParam() == Store::Json;
    // 2039 and 2040 lie beyond the last 32-bit second, in January 2038, while 1965 fits as a
    // negative number. The second task is thus done with a date that cannot be held, the first
    // with none at all.
    WriteSource(
        {{"A", "Done undated", bJson ? ", \"complete\": true" : "", bJson ? "" : "STATUS:COMPLETED\r\n"},
         {"B", "Far dates",
          bJson ? ", \"complete\": true, \"dateCompleted\": \"2039-03-01\", \"dueDate\": \"2040-01-01\", "
                  "\"startDate\": \"1965-01-01\""
                : "",
          bJson ? "" : "COMPLETED:20390301T000000Z\r\nDUE;VALUE=DATE:20400101\r\nDTSTART;VALUE=DATE:19650101\r\n"}});
    // Taken before the run, so that the done date can be held between this moment and the one
    // after it.
    const std::time_t tBefore = std::time(nullptr);
    const RunResult r = Import("--yes --remove -o out.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    const std::string sOut = ReadFile(m_dir.File("out.json"));
    // A -1 taken for a date would be written as 1969-12-31T23:59:59 in UTC.
    EXPECT_EQ(sOut.find("1969"), std::string::npos) << sOut;
    const nlohmann::json doc = nlohmann::json::parse(sOut);
    ASSERT_EQ(doc["tasks"].size(), 2u);
    for (const auto& task : doc["tasks"]) {
        SCOPED_TRACE(task["title"].get<std::string>());
        ASSERT_TRUE(task.contains("doneDate")) << task;
        // A VTODO done by its status alone is done at its last change, here its DTSTAMP.
        if (!bJson && task["title"] == "Done undated") {
            EXPECT_EQ(task["doneDate"], "2024-01-02T08:00:00+00:00");
            continue;
        }
        // Else done at the time of the import (the date as the host writes it, in UTC here).
        std::tm tm{};
        // The format ends before the offset, which strptime leaves unread; timegm may take the
        // fields as UTC because the run has TZ=UTC.
        ASSERT_TRUE(strptime(task["doneDate"].get<std::string>().c_str(), "%Y-%m-%dT%H:%M:%S", &tm));
        const std::time_t tDone = timegm(&tm);
        // One second of slack at either end, as the text holds whole seconds.
        EXPECT_GE(tDone, tBefore - 1);
        EXPECT_LE(tDone, std::time(nullptr) + 1);
    }
    EXPECT_FALSE(doc["tasks"][1].contains("dueDate"));
    // 1965-01-01 is 1826 days before 1970, or -157766400 seconds: negative, but a date like any
    // other.
    EXPECT_EQ(doc["tasks"][1]["startDate"], "1965-01-01T00:00:00+00:00");
    EXPECT_TRUE(SourceSubjects(GetParam(), m_dir.File(m_sSource)).empty());
}

// The names become part of the test names, where GoogleTest allows no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Stores, OutlookRemoval, ::testing::Values(Store::Json, Store::Ics), [](const auto& info) {
    return info.param == Store::Json ? "JsonFolder" : "ICalendarFile";
});

// Without a parameter, as these cases turn on BEGIN lines and missing UIDs, which a JSON folder
// does not have.
class ICalendarRemoval : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_dir.File("servers.ini"),
                  "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    }
    RunResult Import(const std::string& sArgs)
    {
        return testhost::RunHost(m_dir, "import outlooktasks --from tasks.ics " + sArgs,
                                 "HOME=. TZ=UTC TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config");
    }
    testpaths::ScratchDir m_dir;
};

// A BEGIN or END line that readers of iCalendar take in different ways could make the removal cut
// another block than the one listed: such a file is refused before anything is imported.
TEST_F(ICalendarRemoval, AFileWhoseBlocksTheReadersCouldTakeDifferentlyIsRefused)
{
    // The first decoy adds a parameter to BEGIN, the second has a value that merely starts with
    // VTODO. A reader that accepts such a line counts two tasks; one that skips it counts one and
    // meets an END:VTODO too many.
    for (const char* szDecoy : {"BEGIN;X-A=1:VTODO", "BEGIN:VTODO,X"}) {
        SCOPED_TRACE(szDecoy);
        const std::string sText = std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\n") +
                                  szDecoy + "\r\nUID:decoy\r\nSUMMARY:Decoy\r\nEND:VTODO\r\n" +
                                  "BEGIN:VTODO\r\nUID:real\r\nSUMMARY:Real\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
        WriteFile(m_dir.File("tasks.ics"), sText);
        const RunResult r = Import("--yes --remove -o out.json");
        EXPECT_EQ(r.nExit, 1) << r.sErr;
        EXPECT_NE(r.sErr.find("does not parse"), std::string::npos) << r.sErr;
        // Refusing means that the real task stays as well: the source keeps its bytes, and no
        // output appears.
        EXPECT_EQ(ReadFile(m_dir.File("tasks.ics")), sText);
        EXPECT_FALSE(std::filesystem::exists(m_dir.File("out.json")));
    }
}

TEST_F(ICalendarRemoval, TasksWithoutUidAreKnownByTheirContent)
{
    const std::string sText = SourceText(Store::Ics, {{"", "Alpha", "", "DESCRIPTION:first\r\n"},
                                                      {"", "Bravo", "", "DESCRIPTION:second\r\n"}});
    WriteFile(m_dir.File("tasks.ics"), sText);
    const RunResult r = Import("--yes --remove -o out.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    const nlohmann::json doc = nlohmann::json::parse(ReadFile(m_dir.File("out.json")));
    ASSERT_EQ(doc["tasks"].size(), 2u);
    EXPECT_EQ(doc["tasks"][0]["comments"], "first");
    EXPECT_EQ(doc["tasks"][1]["comments"], "second");
    // The identifier has to be made without a UID: two empty or equal ones could not tell the
    // removal which block belongs to which imported task.
    const std::string sFirst = doc["tasks"][0]["externalId"], sSecond = doc["tasks"][1]["externalId"];
    EXPECT_FALSE(sFirst.empty());
    EXPECT_NE(sFirst, sSecond);
    EXPECT_TRUE(SourceSubjects(Store::Ics, m_dir.File("tasks.ics")).empty());
}

}  // namespace
