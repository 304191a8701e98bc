// The task-list file is read by a fast parser first and by the JSON library for whatever the
// fast one does not take: both must make the same tree of every file the fast one takes, and
// the fast one must give up on everything else, so that the JSON library's message stands.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CodePage.h"
#include "HostError.h"
#include "Progress.h"
#include "TaskListFile.h"

namespace {

// Reads the same JSON texts through ReadTaskListWithLibrary, ReadTaskList and ReadTaskListFast and
// compares what comes out. Each row of kCases says whether the fast parser should take the text;
// where it does, its tree must match the library's, and where it does not, its tree must be left
// empty. ReadWith and Describe turn a reading into text, either the written tree or the error
// message, so that success and failure compare alike. Two further tests cover reading from a real
// file and the progress count when a reading starts over.
std::string OneTask(const std::string& sFields)
{
    // The comma after the title is fixed, so the fields must not be empty, or the JSON would be
    // malformed.
    return R"({"projectName": "P", "tasks": [{"title": "T", )" + sFields + "}]}";
}

// Makes 2 * nLevels + 2 levels of JSON, two for each task and two around them. The table uses it
// on both sides of the limit: 1000 tasks are taken, 1001 are not.
std::string Nested(int nLevels)
{
    std::string s = R"({"tasks": [)";
    for (int i = 0; i < nLevels; ++i)
        s += R"({"title": "x", "subtasks": [)";
    for (int i = 0; i < nLevels; ++i)
        s += "]}";
    return s + "]}";
}

// What the fast parser is expected to do with a text. Giving up does not mean that the text is
// wrong, only that the library decides.
enum Fast { kTakes, kGivesUp };

struct PathCase {
    const char* szName;
    std::string sJson;
    Fast fast;
    // Rows that leave this out run in UTF-8. Those with 1252 hold characters which that page lacks
    // or stores as different bytes.
    unsigned nCodePage = platform::CP_UTF8;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.szName; }

// The numbers are picked for their rounding: 9007199254740993 is 2^53 + 1 and lies halfway between
// two doubles, and -4.9e-325 is too small for a double and becomes negative zero. An integer of
// 18446744073709551615 still fits 64 unsigned bits and is taken; one more is left to the library.
// In code page 1252 the names "a☕" and "a😀" both lose their last character and become the same, so
// the fast parser gives up there.
const PathCase kCases[] = {
    // Texts: every escape, surrogate pairs, raw UTF-8, characters the code page lacks.
    {"escapes", OneTask(R"("comments": "q\" b\\ s\/ \b\f\n\r\t \u0001 \u00e9\u20AC \ud83d\ude00")"), kTakes},
    {"raw UTF-8 in UTF-8", OneTask(R"("status": "Zoë ☕ 😀", "allocatedTo": ["Jürgen", "Jürgen"])"), kTakes},
    {"code page losses",
     OneTask(R"("comments": "☕", "allocatedTo": ["Zoë", "日本"], "attributes": {"Größe☕": "m²☕"})"), kTakes, 1252},
    {"escaped names", OneTask(R"("attributes": {"a\u0062": "1", "\u00e9": "2"})"), kTakes, 1252},
    {"long texts", OneTask(R"("comments": ")" + std::string(5000, 'x') + "\\u00e9" + std::string(70, 'y') + "\""),
     kTakes, 1252},
    // Numbers: what the JSON library makes of them, the double next to them included.
    {"number forms", OneTask(R"("cost": 1E2, "timeSpent": {"amount": 0.1, "units": -0}, "risk": -0)"), kTakes},
    {"negative zero", OneTask(R"("cost": -0.0, "timeEstimate": {"amount": -0, "units": 1})"), kTakes},
    {"underflow", OneTask(R"("cost": 1e-400, "timeSpent": {"amount": -4.9e-325, "units": 0})"), kTakes},
    {"hard roundings",
     OneTask(R"("cost": 9007199254740993, "timeSpent": {"amount": 2.2250738585072011e-308}, )"
             R"("timeEstimate": {"amount": 0.1000000000000000055511151231257827021181583404541015625})"),
     kTakes},
    {"extreme doubles", OneTask(R"("cost": 1.7976931348623157e308, "timeSpent": {"amount": 4.9e-324})"), kTakes},
    {"widest integers",
     OneTask(R"("cost": 18446744073709551615, "timeSpent": {"amount": -9223372036854775808}, )"
             R"("id": 4294967295, "position": -2147483648, "dueDate": -2147483648)"),
     kTakes},
    {"integers beyond 64 bits",
     OneTask(R"("cost": 18446744073709551616, "timeSpent": {"amount": -9223372036854775809})"), kGivesUp},
    // Layout and structure.
    {"no white space", R"({"tasks":[{"title":"a","subtasks":[{"title":"b"}]},{"id":7}],"projectName":"P"})", kTakes},
    {"tabs and CR LF", "{\r\n\t\"tasks\" :\t[ {\r\n\"title\"\t:\"a\" } ]\r\n}\r\n", kTakes},
    {"empty", "{}", kTakes},
    {"ids given later", R"({"tasks": [{"title": "a"}, {"id": 1, "subtasks": [{"title": "c"}]}, {"id": 2}]})", kTakes},
    {"deepest tasks", Nested(1000), kTakes},
    {"byte order mark", "\xEF\xBB\xBF{\"tasks\": []}", kGivesUp},
    // Errors: the fast parser gives up on each, and the JSON library names it.
    {"syntax", "{\"tasks\": [\n  {\"title\": \"a\",}\n]}", kGivesUp},
    {"trailing text", R"({"tasks": []} x)", kGivesUp},
    {"number beyond a double", OneTask(R"("cost": 1E400)"), kGivesUp},
    {"bad UTF-8", OneTask("\"comments\": \"\xC3\x28\""), kGivesUp},
    {"lone surrogate", OneTask(R"("comments": "\udc00")"), kGivesUp},
    {"NUL", OneTask(R"("comments": "a\u0000")"), kGivesUp},
    {"deep JSON", std::string(3000, '[') + std::string(3000, ']'), kGivesUp},
    {"tasks too deep", Nested(1001), kGivesUp},
    {"top field twice", R"({"tasks": [], "tasks": []})", kGivesUp},
    {"title twice", OneTask(R"("title": "U")"), kGivesUp},
    {"time field twice", OneTask(R"("timeSpent": {"units": 1, "units": 2})"), kGivesUp},
    {"recurrence field twice", OneTask(R"("recurrence": {"specific1": 1, "specific1": 1})"), kGivesUp},
    {"attribute twice", OneTask(R"("attributes": {"a": "1", "a": "1"})"), kGivesUp},
    {"twice inside an unknown field", R"({"x": {"a": 1, "a": 2}})", kGivesUp},
    {"names the code page merges", OneTask(R"("attributes": {"a☕": "1", "a😀": "2"})"), kGivesUp, 1252},
    {"people the code page merges", OneTask(R"("allocatedTo": ["a☕", "a😀"])"), kGivesUp, 1252},
    {"wrong type", OneTask(R"("priority": "1")"), kGivesUp},
    {"id taken", R"({"tasks": [{"id": 3}, {"id": 3}]})", kGivesUp},
};

// There is no SetUp, because each row brings its own code page and the test sets it; only the
// reset is common to all.
class TaskListReadPaths : public ::testing::TestWithParam<PathCase> {
protected:
    void TearDown() override { platform::SetACPForTesting(0); }
};

// What a reading made: the tree as the writer shows it (negative zero included), or the message.
struct Outcome {
    // Holds the JSON written from the tree, or "error: " and the message, so a text taken by one
    // reader and refused by the other gives two different strings.
    std::string sText;
    std::vector<std::string> lostPlaces;
};

// Also checks that the flag for lost characters agrees with the list of places: set when there is
// at least one, clear when there is none.
Outcome Describe(const CHostTaskTree& tree, const CTaskListReadInfo& info)
{
    EXPECT_EQ(info.bLostCharacters, !info.lostPlaces.empty());
    return {WriteTaskList(tree), info.lostPlaces};
}

// Only a CTaskListError counts as a result; any other exception passes through and fails the test.
Outcome ReadWith(const std::string& sJson, bool bLibrary, CHostTaskTree& tree)
{
    try {
        // The reading is an argument of Describe and the tree is passed by reference, so the tree
        // is already filled when Describe writes it out.
        return Describe(tree, bLibrary ? ReadTaskListWithLibrary(sJson, "plan.json", tree)
                                       : ReadTaskList(sJson, "plan.json", tree));
    } catch (const CTaskListError& e) {
        return {std::string("error: ") + e.what(), {}};
    }
}

TEST_P(TaskListReadPaths, TheFastParserMakesTheSameTreeOrLeavesTheFileToTheLibrary)
{
    const PathCase& c = GetParam();
    // Must come before the first reading, since the conversion of the texts depends on it.
    platform::SetACPForTesting(c.nCodePage);

    // Each reading gets a fresh tree, so nothing left by one can hide or cause a difference in the
    // next.
    CHostTaskTree libraryTree, readTree, fastTree;
    const Outcome library = ReadWith(c.sJson, true, libraryTree);
    const Outcome read = ReadWith(c.sJson, false, readTree);
    EXPECT_EQ(read.sText, library.sText);
    EXPECT_EQ(read.lostPlaces, library.lostPlaces);
    // The loop below looks up each handle in both trees without a check, so a different count has
    // to end the test here.
    ASSERT_EQ(readTree.TaskCount(), libraryTree.TaskCount());
    for (TaskHandle h = 1; h <= readTree.TaskCount(); ++h) {
        const CHostTask& a = *readTree.Find(h);
        const CHostTask& b = *libraryTree.Find(h);
        EXPECT_EQ(a, b) << "task " << h;
        // Comparing doubles with == treats -0.0 and 0.0 as equal, so the signs of the three
        // amounts are compared on their own.
        EXPECT_EQ(std::signbit(a.dCost), std::signbit(b.dCost)) << "task " << h;
        EXPECT_EQ(std::signbit(a.dTimeEstimate), std::signbit(b.dTimeEstimate)) << "task " << h;
        EXPECT_EQ(std::signbit(a.dTimeSpent), std::signbit(b.dTimeSpent)) << "task " << h;
    }

    // The fast parser is called directly because ReadTaskList does not tell which of the two made
    // its tree. An empty optional means that it gave up.
    const std::optional<CTaskListReadInfo> fast = ReadTaskListFast(c.sJson, "plan.json", fastTree);
    EXPECT_EQ(fast.has_value(), c.fast == kTakes) << library.sText;
    if (fast) {
        EXPECT_EQ(Describe(fastTree, *fast).sText, library.sText);
    } else {
        // A parser that gives up must leave no tasks and no project name behind, or they would mix
        // with what the library then reads.
        EXPECT_EQ(fastTree.TaskCount(), 0u);
        EXPECT_STREQ(fastTree.GetProjectName(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TaskListReadPaths, ::testing::ValuesIn(kCases));

TEST(TaskListReadPathsFile, ALoadedFileIsReadByTheFastParserAndFallsBackAlike)
{
    // The padded read of a file: the bytes after its end are not part of it.
    const std::string sDir = ::testing::TempDir();
    // One text that is accepted and two that are refused: a title given twice, and a stray "1" as
    // the very last byte. The last one fails to be refused if the reader stops short of the end of
    // the file.
    for (const std::string& sJson : {std::string(R"({"tasks": [{"title": "a", "id": 12}]})"),
                                     std::string(R"({"tasks": [{"title": "a", "title": "b"}]})"),
                                     std::string(R"({"tasks": [{"title": "a"}]}   )") + "1"}) {
        const std::string sPath = sDir + "/paths.json";
        {
            // Binary mode keeps the bytes as they are. The file is closed before it is loaded, so
            // that buffered bytes have reached it.
            std::FILE* f = std::fopen(sPath.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(sJson.data(), 1, sJson.size(), f);
            std::fclose(f);
        }
        CHostTaskTree loaded, read;
        std::string sLoaded, sRead;
        try {
            LoadTaskListFile(sPath, loaded);
            sLoaded = WriteTaskList(loaded);
        } catch (const CTaskListError& e) {
            sLoaded = e.what();
        }
        try {
            // The path is passed as the name, so an error message begins the same way as the one
            // from loading the file.
            ReadTaskList(sJson, sPath, read);
            sRead = WriteTaskList(read);
        } catch (const CTaskListError& e) {
            sRead = e.what();
        }
        EXPECT_EQ(sLoaded, sRead) << sJson;
        std::remove(sPath.c_str());
    }
}

// A text the fast parser leaves halfway is read again from the start by the library, and the tasks
// seen twice must not be counted twice.
TEST(TaskListReadPathsProgress, EachTaskIsCountedOnceThoughTheReadingStartsOver)
{
    std::ostringstream err;
    CProgressMeter meter(err, false, std::chrono::milliseconds(0));
    // The meter is a local object reached through a shared pointer, so it has to be taken out
    // again before the test returns.
    SetProgressMeter(&meter);
    CHostTaskTree good, bad;
    ReadTaskList(R"({"tasks": [{"title": "a", "subtasks": [{"title": "b"}]}]})", "plan.json", good);
    EXPECT_EQ(meter.TasksRead(), 2u);
    // The fast reader gives up at the third task, whose title the JSON library's reading has
    // read when it stops there too.
    EXPECT_THROW(ReadTaskList(R"({"tasks": [{"title": "a"}, {"title": "b"}, {"title": "c", "risk": "x"}]})",
                              "plan.json", bad),
                 CTaskListError);
    // The count runs on from the first text: 2 tasks there and 3 here. Adding both readings of the
    // second text would give more than 5.
    EXPECT_EQ(meter.TasksRead(), 5u);
    SetProgressMeter(nullptr);
}

}  // namespace
