// The JSON task folder read straight into tasks: what it refuses, and what it keeps exactly.
#include "JsonTaskFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "JsonTaskStore.h"
#include "TestPaths.h"

using outlookserver::CTaskStoreError;
using outlookserver::JsonFolderTask;
using outlookserver::ParseJsonTaskFolder;

namespace {

// The result is the message of the CTaskStoreError, or "(no error)" when the text is accepted.
// None of the expected messages below contains that fallback, so a text that is wrongly accepted
// fails its case. An exception of another type is not caught here and fails the test that called.
std::string ErrorOf(const std::string& sText)
{
    try {
        ParseJsonTaskFolder(sText, "folder.json");
    } catch (const CTaskStoreError& e) {
        return e.what();
    }
    return "(no error)";
}

// Gives nDepth opening brackets followed by as many closing ones, so Nested(2) is "[[]]". The
// result is well-formed JSON for a depth of 1 or more, which leaves the depth itself as the reason
// for a refusal.
std::string Nested(std::size_t nDepth) { return std::string(nDepth, '[') + std::string(nDepth, ']'); }

TEST(JsonTaskFolder, RefusesWhatALooserReadingWouldChangeOrChokeOn)
{
    // Each szError is a fragment of the message, with the path to the offending value where the
    // reader gives one. Columns count from 1: in {"tasks": []} {} the first object ends at column
    // 13, a space follows, and the second brace stands at column 15.
    const struct {
        const char* szName;
        std::string sText;
        const char* szError;
    } cases[] = {
        // The last one would win unseen.
        {"a name given twice in a task", R"({"tasks": [{"entryId": "A", "entryId": "B"}]})",
         "folder.json: tasks[0].entryId: given twice"},
        {"a name given twice at the top", R"({"tasks": [], "tasks": [{"entryId": "A"}]})",
         "folder.json: tasks: given twice"},
        {"a name given twice deep in an unknown field", R"({"tasks": [{"entryId": "A", "x": {"k": 1, "k": 2}}]})",
         "folder.json: tasks[0].x.k: given twice"},
        // A serializer or a destructor that recurses would overflow the stack.
        {"nesting a million deep", R"({"tasks": [{"entryId": "A", "x": )" + Nested(1000000) + "}]}",
         "nested more than 64 deep"},
        {"an importance written with a fraction", R"({"tasks": [{"entryId": "A", "importance": 1.0}]})",
         "tasks[0].importance: must be 0, 1 or 2"},
        {"an importance written with an exponent", R"({"tasks": [{"entryId": "A", "importance": 2e0}]})",
         "tasks[0].importance: must be 0, 1 or 2"},
        {"an importance beyond 2", R"({"tasks": [{"entryId": "A", "importance": 3}]})",
         "tasks[0].importance: must be 0, 1 or 2"},
        {"no entryId", R"({"tasks": [{"subject": "x"}]})", "tasks[0].entryId: every task needs one"},
        {"an entryId twice", R"({"tasks": [{"entryId": "A"}, {"entryId": "A"}]})", "\"A\" is not unique"},
        {"no tasks array", R"({"task": []})", "is not a task folder"},
        {"text after the object", R"({"tasks": []} {})", "line 1, column 15: text after"},
        {"invalid UTF-8", "{\"tasks\": [{\"entryId\": \"\xC3\"}]}", "invalid UTF-8"},
        {"a lone surrogate", R"({"tasks": [{"entryId": "\uD800"}]})", "lone surrogate"},
        {"a control character in a string", "{\"tasks\": [{\"entryId\": \"a\tb\"}]}", "control character"},
        {"a malformed number", R"({"tasks": [{"entryId": "A", "x": 01}]})", "expected"},
        {"a bad date", R"({"tasks": [{"entryId": "A", "dueDate": "2024-13-01"}]})",
         "tasks[0].dueDate: \"2024-13-01\" is no valid date"},
        {"the end inside a task", R"({"tasks": [{"entryId": "A", )", "malformed JSON"},
    };
    // The fragment is searched for, not compared with the whole message, so the wording around it
    // may change. The trace names the case, because several of them expect the same fragment.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string sError = ErrorOf(c.sText);
        EXPECT_NE(sError.find(c.szError), std::string::npos) << sError;
    }
}

// The spans are checked against the source text and the fields against the decoded values, so a
// reader that normalises the text, or one that leaves escapes undecoded, fails here.
TEST(JsonTaskFolder, ReadsTheTasksAndTheirExactBytes)
{
    // Unknown fields, numbers no double holds and nesting within the limit are the file's own
    // business: kept byte for byte in each task's span.
    const std::string sTask0 =
        R"({"entryId": "A1", "subject": "Plan \u00e9\ud83d\ude00", "importance": 2, "complete": true,)"
        R"( "dueDate": "2009-02-10", "startDate": 39845.5, "x-count": 18446744073709551617,)"
        R"( "x-deep": )" +
        Nested(60) + "}";
    const std::string sTask1 = R"({"entryId": "B2", "dateCompleted": "2009-02-02T18:30:00", "dueDate": null})";
    // The text starts with a UTF-8 byte order mark of three bytes, which must be skipped in
    // reading but still counted in the offsets. 1e400 is beyond the range of a double and
    // 18446744073709551617 is 2^64 + 1, so neither may be refused or converted. The 60 brackets
    // lie inside the folder object, the tasks array and the task object: 63 levels, one below the
    // limit of 64.
    const std::string sText = "\xEF\xBB\xBF{\"version\": 1e400, \"tasks\": [" + sTask0 + ",\n  " + sTask1 + "]}\n";
    const std::vector<JsonFolderTask> tasks = ParseJsonTaskFolder(sText, "folder.json");
    ASSERT_EQ(tasks.size(), 2u);
    // A span is half open: nBegin is the task's opening brace and nEnd is one past its closing
    // brace. The comma, line break and spaces between the two tasks belong to neither.
    EXPECT_EQ(sText.substr(tasks[0].nBegin, tasks[0].nEnd - tasks[0].nBegin), sTask0);
    EXPECT_EQ(sText.substr(tasks[1].nBegin, tasks[1].nEnd - tasks[1].nBegin), sTask1);
    EXPECT_EQ(tasks[0].task.sSubject, "Plan \xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(tasks[0].task.nImportance, 2);
    EXPECT_TRUE(tasks[0].task.bComplete);
    // Dates become Automation day numbers: 10 February 2009 is 39854. A date may also be given as
    // such a number, as startDate is, and then keeps its fraction: 39845.5 is noon on 1 February.
    EXPECT_EQ(tasks[0].task.dDueDate, 39854.0);
    EXPECT_EQ(tasks[0].task.dStartDate, 39845.5);
    EXPECT_EQ(tasks[0].task.sLocator, "A1");
    // The time of day is the fraction of the day number: 18:30 is 18.5 / 24 of 2 February, day
    // 39846. The sum is not exact in binary, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(tasks[1].task.dDateCompleted, 39846.0 + 18.5 / 24);
    // An explicit null is accepted and means that the task has no such date.
    EXPECT_EQ(tasks[1].task.dDueDate, outlookserver::OUTLOOK_DATE_NONE);
}

// A removal rewrites the folder without the removed tasks and changes no other byte: key order,
// numbers no double holds, unknown fields and spacing stay as the file had them.
TEST(JsonTaskFolder, RemovingTasksKeepsEveryOtherByte)
{
    // The entryId stands last, first and in the middle of the three tasks. Together with 2.50 and
    // the oversized number this shows up a removal that parses the folder and writes it out anew.
    const std::string sA = R"({"subject": "A", "x-big": 18446744073709551617, "entryId": "A"})";
    const std::string sB = R"({"entryId": "B", "subject": "B"})";
    const std::string sC = R"({"x-note": [1, 2.50], "entryId": "C", "subject": "C"})";
    const std::string sHead = "{\"x-first\": 1e400,\n \"tasks\": [\n    ";
    const std::string sTail = "\n  ], \"x-last\": {}}\n";
    // Puts the separator between the items only, so the expected text has no comma before the
    // first or after the last task that is left.
    const auto text = [&](const std::vector<std::string>& items, const std::string& sSep) {
        std::string s = sHead;
        for (std::size_t i = 0; i < items.size(); ++i)
            s += (i ? sSep : "") + items[i];
        return s + sTail;
    };
    struct Case {
        std::vector<std::string> remove;
        std::string sExpected;
    };
    const std::string sSep = ",\n    ";
    // The first, middle and last task each take a different neighbouring comma with them, and A
    // with C leaves one task without any. When all three go, the white space inside the brackets
    // goes too and "[]" remains.
    const Case cases[] = {
        {{"B"}, text({sA, sC}, sSep)},
        {{"A"}, text({sB, sC}, sSep)},
        {{"C"}, text({sA, sB}, sSep)},
        {{"A", "C"}, text({sB}, sSep)},
        {{"A", "B", "C"}, "{\"x-first\": 1e400,\n \"tasks\": [], \"x-last\": {}}\n"},
    };
    for (const Case& c : cases) {
        testpaths::ScratchDir dir;
        const std::string sPath = dir.File("folder.json");
        {
            // Binary mode keeps the bytes as they are, and the file must be closed before the
            // store reads it, or the text could still sit in the stream's buffer.
            std::FILE* p = std::fopen(sPath.c_str(), "wb");
            ASSERT_NE(p, nullptr);
            const std::string sText = text({sA, sB, sC}, sSep);
            std::fwrite(sText.data(), 1, sText.size(), p);
            std::fclose(p);
        }
        outlookserver::CJsonTaskStore store(sPath);
        std::vector<outlookserver::StoredTask> removing;
        // RemoveTasks takes tasks as FetchTasks gave them, not bare ids, so the ones to remove are
        // picked from a fresh fetch.
        for (const outlookserver::StoredTask& task : store.FetchTasks())
            if (std::find(c.remove.begin(), c.remove.end(), task.sEntryID) != c.remove.end())
                removing.push_back(task);
        EXPECT_TRUE(store.RemoveTasks(removing).empty());
        std::FILE* p = std::fopen(sPath.c_str(), "rb");
        ASSERT_NE(p, nullptr);
        std::string sAfter;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            sAfter.append(buf, n);
        std::fclose(p);
        EXPECT_EQ(sAfter, c.sExpected) << "removing " << c.remove.size() << " tasks";
        // What is left reads again as a folder.
        EXPECT_EQ(ParseJsonTaskFolder(sAfter, "folder.json").size(), 3 - c.remove.size());
    }
}

TEST(JsonTaskFolder, OnlyARegularFileWithinTheLimitIsRead)
{
    testpaths::ScratchDir dir;
    // Both the constructor and the fetch are inside the try block, so it does not matter which of
    // them reports the error.
    const auto errorOf = [&](const std::string& sName) {
        try {
            outlookserver::CJsonTaskStore(dir.File(sName)).FetchTasks();
        } catch (const CTaskStoreError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    // Opening a pipe for reading blocks until a writer comes, and none does here. A store that
    // simply opened the file would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(dir.File("pipe.json").c_str(), 0600), 0);
    EXPECT_NE(errorOf("pipe.json").find("pipe.json: is not a regular file"), std::string::npos);
    // The device behind the link never reaches an end, so reading it to the end would not finish.
    // The message names the link that was asked for, not its target.
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "zero.json");
    EXPECT_NE(errorOf("zero.json").find("zero.json: is not a regular file"), std::string::npos);
    EXPECT_NE(errorOf("missing.json").find("No such file"), std::string::npos);
    // A sparse file: its size is known without writing it.
    {
        std::FILE* p = std::fopen(dir.File("huge.json").c_str(), "w");
        ASSERT_NE(p, nullptr);
        // 64 << 20 is 67108864 bytes; one more is the smallest size beyond the limit. ftruncate
        // extends the empty file to that size without any data being written.
        ASSERT_EQ(::ftruncate(::fileno(p), (std::int64_t{64} << 20) + 1), 0);
        std::fclose(p);
    }
    EXPECT_NE(errorOf("huge.json").find("huge.json: is larger than 64 MiB"), std::string::npos);
}

}  // namespace
