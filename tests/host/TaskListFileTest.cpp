// The JSON task-list file: every field read, written and read back exactly; bad files refused
// with one message naming the file and the place.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "CodePage.h"
#include "HostError.h"
#include "TaskListFile.h"

namespace {

// Checks that a task list read from JSON text into a CHostTaskTree, written out and read again
// comes back unchanged, and that malformed text ends in a CTaskListError with a precise message.
// Two tables drive most of it: kFields holds accepted fields with a check for each, kBadFiles
// holds refused texts with a part of the expected message, and each row runs as a test of its own.
// The remaining tests build trees through the plug-in interface or go to the limits of depth and
// size. The fixture sets the code page around each test, because it is state shared by the whole
// process.
class TaskListFile : public ::testing::Test {
protected:
    // With UTF-8 as the code page, texts such as "Zoë" come back as the same bytes as the literals
    // they are compared with.
    void SetUp() override { platform::SetACPForTesting(platform::CP_UTF8); }
    // Without this call the page set above would stay in force for whatever test runs next in the
    // same process.
    void TearDown() override { platform::SetACPForTesting(0); }
};

// Wraps the fields in a project "P" with a single task "T". The fields come without a leading
// comma, which is added here; an empty string gives {"projectName": "P", "tasks": [{"title":
// "T"}]}, still valid JSON.
std::string OneTask(const std::string& sFields)
{
    return R"({"projectName": "P", "tasks": [{"title": "T")" + (sFields.empty() ? "" : ", " + sFields) + "}]}";
}

// One row of kFields. The check runs twice, on the tree first read and on the tree read back from
// the written text, so it may depend on nothing but the tree and the handle it is given.
struct FieldCase {
    const char* szName;
    const char* szJson;
    // The rows fill this with generic lambdas; their auto& becomes a const ITaskTreeEx2&, so a
    // check can call const methods of the interface and nothing else.
    std::function<void(const ITaskTreeEx2&, TaskHandle)> check;
};

// GoogleTest finds this overload by the type of its argument and shows the row's name in its
// output instead of the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.szName; }

// Fields the plug-ins can set but not read back; the host's own view shows them.
const CHostTask& Task(const ITaskTreeEx2& t, TaskHandle h)
{
    // The downcast holds because the tests pass CHostTaskTree objects and nothing else. The result
    // of Find is dereferenced unchecked, so the handle must belong to a task of that tree.
    return *static_cast<const CHostTaskTree&>(t).Find(h);
}

// Many values sit at the end of a range, where a narrower type or a wrong sign would show: id
// 4294967295, priority -128, risk -2147483648. Dates appear both as seconds and as ISO text;
// midnight on 2009-02-02 at +01:00 is 23:00 UTC the day before, hence 1233529200. The fields run
// in a fixed order of rows, and a new field needs a row here to be covered.
const FieldCase kFields[] = {
    {"projectName", "", [](auto& t, TaskHandle) { EXPECT_STREQ(t.GetProjectName(), "P"); }},
    {"title", R"("id": 5)", [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskTitle(h), "T"); }},
    {"id", R"("id": 4294967295)", [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskID(h), 4294967295u); }},
    {"comments", R"("comments": "<b>bold</b> & \"quoted\"\nline 2")",
     [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskComments(h), "<b>bold</b> & \"quoted\"\nline 2"); }},
    {"status", R"("status": "Waiting")", [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskStatus(h), "Waiting"); }},
    {"fileReference", R"("fileReference": "docs/a b.pdf")",
     [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskFileReferencePath(h), "docs/a b.pdf"); }},
    {"color", R"("color": "#FF8001")",
     [](auto& t, TaskHandle h) {
         // The number holds red in its lowest byte: "#FF8001" has red FF, green 80 and blue 01,
         // which gives 0x000180FF.
         EXPECT_EQ(t.GetTaskColor(h), 0x000180FFu);
         // The attribute is derived from the number, not kept from the file, so the capitals of
         // "#FF8001" come back in lower case.
         EXPECT_STREQ(t.GetTaskAttribute(h, "TEXTWEBCOLOR"), "#ff8001");
     }},
    {"color null", R"("color": null)",
     [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskAttribute(h, "TEXTWEBCOLOR"), ""); }},
    {"priority", R"("priority": -128)", [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskPriority(h, TRUE), -128); }},
    {"percentDone", R"("percentDone": 100)",
     [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskPercentDone(h, FALSE), 100); }},
    {"timeEstimate", R"("timeEstimate": {"amount": 0.1, "units": -7})",
     [](auto& t, TaskHandle h) {
         // Starts at a value other than the expected -7, so a call that leaves the units untouched
         // fails.
         int nUnits = 0;
         // The comparison is exact on purpose: the writer has to give enough digits for 0.1 to be
         // read back as the same double.
         EXPECT_EQ(t.GetTaskTimeEstimate(h, nUnits, FALSE), 0.1);
         EXPECT_EQ(nUnits, -7);
     }},
    {"timeSpent", R"("timeSpent": {"amount": 1e-300, "units": 2147483647})",
     [](auto& t, TaskHandle h) {
         int nUnits = 0;
         // A fixed number of decimals would turn this amount into 0, so it also holds the writer
         // to exponent notation or something as exact.
         EXPECT_EQ(t.GetTaskTimeSpent(h, nUnits, FALSE), 1e-300);
         EXPECT_EQ(nUnits, 2147483647);
     }},
    {"lastModified", R"("lastModified": 2147483647)",
     [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskLastModified(h), 2147483647); }},
    {"doneDate", R"("doneDate": "2009-02-02T00:00:00+01:00")",
     [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskDoneDate(h), 1233529200); }},
    {"startDate", R"("startDate": -2147483648)",
     [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskStartDate(h), std::numeric_limits<time32_t>::min()); }},
    {"dueDate", R"("dueDate": "2038-01-19T03:14:07Z")",
     [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskDueDate(h, FALSE), 2147483647); }},
    {"creationDate", R"("creationDate": 1)", [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskCreationDate(h), 1); }},
    {"position", R"("position": -3)", [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskPosition(h), -3); }},
    {"flagged", R"("flagged": true)", [](auto& t, TaskHandle h) { EXPECT_EQ(t.IsTaskFlagged(h), 1); }},
    {"createdBy", R"("createdBy": "Zoë")", [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskCreatedBy(h), "Zoë"); }},
    {"allocatedTo", R"("allocatedTo": ["Anna", "", "Jörg"])",
     [](auto& t, TaskHandle h) {
         // An assertion that ends the check on failure, since the calls below index up to 2. The
         // empty name in the middle counts as a person and keeps its place.
         ASSERT_EQ(t.GetTaskAllocatedToCount(h), 3);
         EXPECT_STREQ(t.GetTaskAllocatedTo(h, 0), "Anna");
         EXPECT_STREQ(t.GetTaskAllocatedTo(h, 1), "");
         EXPECT_STREQ(t.GetTaskAllocatedTo(h, 2), "Jörg");
     }},
    {"allocatedBy", R"("allocatedBy": "Renée")",
     [](auto& t, TaskHandle h) { EXPECT_EQ(Task(t, h).sAllocatedBy, "Renée"); }},
    {"category", R"("category": "Building")",
     [](auto& t, TaskHandle h) { EXPECT_EQ(Task(t, h).sCategory, "Building"); }},
    {"risk", R"("risk": -2147483648)", [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskRisk(h, FALSE), INT32_MIN); }},
    {"externalId", R"("externalId": "EXT-1")",
     [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskExternalID(h), "EXT-1"); }},
    {"cost", R"("cost": -1234.5678)", [](auto& t, TaskHandle h) { EXPECT_EQ(t.GetTaskCost(h, TRUE), -1234.5678); }},
    {"dependency", R"("dependency": "12")", [](auto& t, TaskHandle h) { EXPECT_EQ(Task(t, h).sDependency, "12"); }},
    {"recurrence",
     R"("recurrence": {"regularity": 4, "specific1": 4294967295, "specific2": 0, "recalcFromDue": true})",
     [](auto& t, TaskHandle h) {
         // Each of the four results starts at a value that differs from the expected one (0
         // against 4, 0 against 4294967295, 1 against 0, FALSE against TRUE), so an output the
         // call does not set is noticed.
         int n = 0;
         DWORD dw1 = 0, dw2 = 1;
         BOOL b = FALSE;
         t.GetTaskRecurrence(h, n, dw1, dw2, b);
         EXPECT_EQ(n, 4);
         EXPECT_EQ(dw1, 4294967295u);
         EXPECT_EQ(dw2, 0u);
         EXPECT_EQ(b, TRUE);
     }},
    {"version", R"("version": "1.2b")", [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskVersion(h), "1.2b"); }},
    {"attributes", R"("attributes": {"Supplier": "Müller", "Room": ""})",
     [](auto& t, TaskHandle h) { EXPECT_STREQ(t.GetTaskAttribute(h, "Supplier"), "Müller"); }},
    {"subtasks", R"("subtasks": [{"title": "c1"}, {"title": "c2", "subtasks": [{"title": "g"}]}])",
     [](auto& t, TaskHandle h) {
         // Walks the tree by its links: the first child of h, that child's next sibling, then the
         // sibling's own first child. This shows that order and nesting are both kept.
         TaskHandle c1 = t.GetFirstTask(h);
         TaskHandle c2 = t.GetNextTask(c1);
         EXPECT_STREQ(t.GetTaskTitle(c1), "c1");
         EXPECT_STREQ(t.GetTaskTitle(c2), "c2");
         EXPECT_STREQ(t.GetTaskTitle(t.GetFirstTask(c2)), "g");
         // Neither subtask has an id in the file, so the reader must have given them different
         // ones.
         EXPECT_NE(t.GetTaskID(c1), t.GetTaskID(c2));
     }},
};

// Takes the code page handling from the fixture and adds GetParam, which hands the test its row of
// kFields.
class TaskListField : public TaskListFile, public ::testing::WithParamInterface<FieldCase> {};

// Goes from text to tree to text to tree. The row's check runs on both trees, then the two tasks
// and the two written texts are compared as wholes.
TEST_P(TaskListField, IsReadWrittenAndReadBackExactly)
{
    const FieldCase& c = GetParam();
    CHostTaskTree first;
    ReadTaskList(OneTask(c.szJson), "t.json", first);
    // Handle 0 stands for the top of the tree when asking for a first task; as a result it means
    // that there is none, hence the assertion before the handle is used.
    TaskHandle h = first.GetFirstTask(0);
    ASSERT_NE(h, 0u);
    c.check(first, h);

    std::string sWritten = WriteTaskList(first);
    CHostTaskTree second;
    ReadTaskList(sWritten, "written.json", second);
    // The handle is asked for again, because handles belong to the tree that gave them.
    c.check(second, second.GetFirstTask(0));
    // Compares the whole task, so a field that changes on the way is found even if this row's
    // check does not look at it. The written text is printed on failure.
    EXPECT_EQ(*first.Find(h), *second.Find(second.GetFirstTask(0))) << sWritten;
    // Writing what was just read must give the same text byte for byte, so saving an unchanged
    // list does not alter the file.
    EXPECT_EQ(WriteTaskList(second), sWritten);
}

INSTANTIATE_TEST_SUITE_P(Fields, TaskListField, ::testing::ValuesIn(kFields));

// The values enter through the setters of the plug-in interface rather than from JSON, so a field
// that can be set but is not written, or is written but not read, makes the comparison of the
// tasks fail.
TEST_F(TaskListFile, EveryFieldSetByAPlugInSurvivesTheFile)
{
    CHostTaskTree tree;
    ITaskTreeEx2& t = tree;
    t.SetProjectName("Plan \"A\"");
    TaskHandle h = t.NewTask("Everything", 0);
    t.SetTaskComments(h, "c");
    t.SetTaskStatus(h, "s");
    t.SetTaskFileReferencePath(h, "f");
    // Three different bytes, so that swapped colour channels cannot go unnoticed.
    t.SetTaskColor(h, 0x00010203);
    t.SetTaskPriority(h, 127);
    t.SetTaskPercentDone(h, 42);
    // A third has no finite decimal form, so it survives only if it is written with enough digits.
    t.SetTaskTimeEstimate(h, 1.0 / 3.0, 1);
    t.SetTaskTimeSpent(h, 123456789.125, 2);
    t.SetTaskLastModified(h, 1000);
    t.SetTaskDoneDate(h, 2000);
    t.SetTaskDueDate(h, 3000);
    // A negative value is a time before 1970 and must keep its sign.
    t.SetTaskStartDate(h, -4000);
    t.SetTaskCreationDate(h, 5000);
    t.SetTaskPosition(h, 6);
    t.SetTaskFlag(h, TRUE);
    t.SetTaskCreatedBy(h, "cb");
    t.AddTaskAllocatedTo(h, "p1");
    // A second person shows that the list is written whole and in order.
    t.AddTaskAllocatedTo(h, "p2");
    t.SetTaskAllocatedBy(h, "ab");
    t.SetTaskCategory(h, "cat");
    t.SetTaskRisk(h, 7);
    t.SetTaskExternalID(h, "x");
    t.SetTaskCost(h, 9.99);
    t.SetTaskDependency(h, "12");
    t.SetTaskRecurrence(h, 1, 2, 3, TRUE);
    t.SetTaskVersion(h, "v");
    // The child is the second task added, so its handle is 2 in this tree. The reader also adds a
    // parent before its subtasks, which lets the comparisons below use the same handles for both
    // trees.
    TaskHandle hChild = t.NewTask("child", h);
    t.SetTaskPriority(hChild, -1);

    std::string sJson = WriteTaskList(tree);
    CHostTaskTree back;
    ReadTaskList(sJson, "back.json", back);
    EXPECT_EQ(back.ProjectName(), "Plan \"A\"");
    // Stops the test here if a task is lost, since the result of Find(2) is dereferenced below.
    ASSERT_EQ(back.TaskCount(), 2u);
    EXPECT_EQ(*back.Find(1), *tree.Find(1)) << sJson;
    EXPECT_EQ(*back.Find(2), *tree.Find(2)) << sJson;
}

// The file is the JSON library's own text with an indent of 2, whatever the texts hold:
// every control character, quotes, backslashes, characters beyond ASCII and bytes that are not
// UTF-8, with numbers at the ends of their ranges.
TEST_F(TaskListFile, TheWrittenTextIsTheLibrarysDump)
{
    CHostTaskTree tree;
    ITaskTreeEx2& t = tree;
    std::string sControls;
    // Starts at 1 because the texts are passed as C strings, which a zero byte would end.
    for (int c = 1; c < 0x20; ++c)
        sControls += static_cast<char>(c);
    t.SetProjectName(("P \"q\" \\ /" + sControls + "\x7F").c_str());
    // The mix covers two-, three- and four-byte UTF-8, escapes with a short form, and three kinds
    // of invalid bytes: a lead byte without its continuation, bytes that never occur in UTF-8, and
    // an encoded surrogate.
    const char* const kTexts[] = {"plain",
                                  "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                  "a\"b\\c\n\r\t\b\f",
                                  "bad \xC3 byte",
                                  "\xFF\xFE",
                                  "\xED\xA0\x80 surrogate",
                                  "x\x1F\x7Fy"};
    for (const char* sz : kTexts) {
        TaskHandle h = t.NewTask(sz, 0);
        t.SetTaskComments(h, sz);
        t.SetTaskPriority(h, -128);
        t.SetTaskPosition(h, std::numeric_limits<int>::min());
        t.SetTaskRisk(h, std::numeric_limits<int>::max());
        t.SetTaskRecurrence(h, -1, 0xFFFFFFFFu, 0, TRUE);
        // Negative zero has to be written as a floating-point number: "-0" would be parsed as the
        // integer 0 and dumped as "0", and the texts would differ.
        t.SetTaskCost(h, -0.0);
        t.SetTaskTimeEstimate(h, 1e300, 3);
        t.SetTaskTimeSpent(h, 1.0 / 3.0, 1);
        t.AddTaskAllocatedTo(h, sz);
    }
    const std::string sJson = WriteTaskList(tree);
    // The ordered type keeps the keys as they stand in the text; the plain json type would sort
    // them, and the comparison would fail on order alone. Parsing throws on invalid UTF-8, so the
    // writer must already have replaced the bad bytes.
    const auto doc = nlohmann::ordered_json::parse(sJson, nullptr, true, false);
    // Any difference in spacing, escapes or number format from what the library would write shows
    // up here. Characters beyond ASCII are left unescaped, and the written text ends with one line
    // feed that the dump lacks.
    EXPECT_EQ(doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n", sJson);
}

// The reader cannot number a task as it meets it. Were "a" given id 1 at once, it would collide
// with "b", which claims 1 further on; so the free ids are handed out with the whole file's ids
// taken into account.
TEST_F(TaskListFile, TasksWithoutIdsNeverTakeAnIdGivenLaterInTheFile)
{
    CHostTaskTree tree;
    ReadTaskList(R"({"tasks": [{"title": "a"}, {"title": "b", "id": 1, "subtasks": [{"title": "c"}]},
                                {"title": "d", "id": 2}]})",
                 "ids.json", tree);
    ASSERT_EQ(tree.TaskCount(), 4u);
    // Handles follow the order of the text, with a subtask right after its parent: a is 1, b is 2,
    // c is 3 and d is 4. The file gives b id 1 and d id 2, so a and c get the next free ids, 3 and
    // 4.
    EXPECT_EQ(tree.Find(2)->nID, 1u);
    EXPECT_EQ(tree.Find(4)->nID, 2u);
    EXPECT_EQ(tree.Find(1)->nID, 3u);
    EXPECT_EQ(tree.Find(3)->nID, 4u);
}

// One row of kBadFiles: a text that must be refused and what the message must say about it.
struct BadCase {
    const char* szName;
    // A std::string rather than a pointer, because many rows are put together at run time by
    // OneTask and Nested.
    std::string sJson;
    const char* szExpected;  // part of the message after the file name
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.szName; }

// Puts each task into the subtasks of the one before; the innermost has an empty array. A task
// adds two JSON levels, its object and its array, to the two around the whole, so 1000 tasks make
// 2 * 1000 + 2 = 2002 levels and 1001 make 2004.
std::string Nested(int nLevels)
{
    std::string s = R"({"tasks": [)";
    for (int i = 0; i < nLevels; ++i)
        s += R"({"title": "x", "subtasks": [)";
    for (int i = 0; i < nLevels; ++i)
        s += "]}";
    return s + "]}";
}

const BadCase kBadFiles[] = {
    {"syntax", "{\"tasks\": [\n  {\"title\": \"a\",}\n]}", "line 2, column 17: malformed JSON: syntax error"},
    // The column counts characters, not bytes.
    {"syntax after UTF-8", "{\"tasks\": [{\"title\": \"Zo\xC3\xAB \xE2\x98\x95\",}]}",
     "line 1, column 30: malformed JSON: syntax error"},
    {"empty", "", "malformed JSON"},
    {"not an object", "[]", "must be an object"},
    {"tasks not an array", R"({"tasks": {}})", "tasks: must be an array of tasks"},
    {"task not an object", R"({"tasks": [1]})", "tasks[0]: must be an object"},
    {"unknown top field", R"({"task": []})", "task: unknown field"},
    {"unknown task field", OneTask(R"("colour": "#000000")"), "tasks[0].colour: unknown field"},
    {"title a number", R"({"tasks": [{"title": 5}]})", "tasks[0].title: must be a string"},
    {"priority too big", OneTask(R"("priority": 200)"), "tasks[0].priority: must be a whole number from -128 to 127"},
    {"priority a fraction", OneTask(R"("priority": 1.5)"), "tasks[0].priority: must be a whole number"},
    {"priority a string", OneTask(R"("priority": "5")"), "tasks[0].priority: must be a whole number"},
    {"percent over 100", OneTask(R"("percentDone": 101)"),
     "tasks[0].percentDone: must be a whole number from 0 to 100"},
    {"id 0", OneTask(R"("id": 0)"), "tasks[0].id: must be a whole number from 1 to 4294967295"},
    {"id too big", OneTask(R"("id": 4294967296)"), "tasks[0].id: must be a whole number from 1"},
    {"id twice", R"({"tasks": [{"id": 3}, {"title": "b", "subtasks": [{"id": 3}]}]})",
     "tasks[1].subtasks[0].id: id 3 is used by another task"},
    {"number beyond a double", OneTask(R"("cost": 1E800)"), "malformed JSON: number overflow parsing '1E800'"},
    {"huge integer", OneTask(R"("risk": 123456789012345678901234567890)"), "tasks[0].risk: must be a whole number"},
    {"risk beyond 32 bits", OneTask(R"("risk": 2147483648)"), "tasks[0].risk: must be a whole number"},
    {"date text", OneTask(R"("dueDate": "next Monday")"), "tasks[0].dueDate: must be an ISO 8601 date"},
    {"date month 13", OneTask(R"("dueDate": "2009-13-01T00:00:00Z")"), "tasks[0].dueDate: must be an ISO 8601"},
    {"date after 2038", OneTask(R"("startDate": "2038-01-19T03:14:08Z")"), "tasks[0].startDate: must be an ISO"},
    {"seconds beyond 32 bits", OneTask(R"("doneDate": 2147483648)"), "tasks[0].doneDate: must be an ISO"},
    {"seconds a fraction", OneTask(R"("doneDate": 1.5)"), "tasks[0].doneDate: must be an ISO"},
    {"colour word", OneTask(R"("color": "red")"), "tasks[0].color: must be a colour \"#rrggbb\" or null"},
    {"colour short", OneTask(R"("color": "#12345")"), "tasks[0].color: must be a colour"},
    {"colour number", OneTask(R"("color": 255)"), "tasks[0].color: must be a colour"},
    {"people not a list", OneTask(R"("allocatedTo": "Anna")"), "tasks[0].allocatedTo: must be an array of names"},
    {"person a number", OneTask(R"("allocatedTo": ["Anna", 2])"), "tasks[0].allocatedTo[1]: must be a string"},
    {"time a number", OneTask(R"("timeSpent": 3)"), "tasks[0].timeSpent: must be an object"},
    {"time amount text", OneTask(R"("timeSpent": {"amount": "3"})"),
     "tasks[0].timeSpent.amount: must be a finite number"},
    {"recurrence negative", OneTask(R"("recurrence": {"specific1": -1})"),
     "tasks[0].recurrence.specific1: must be a whole number from 0 to 4294967295"},
    {"recurrence flag a number", OneTask(R"("recurrence": {"recalcFromDue": 1})"),
     "tasks[0].recurrence.recalcFromDue: must be true or false"},
    {"derived attribute", OneTask(R"("attributes": {"TEXTWEBCOLOR": "#000000"})"),
     "tasks[0].attributes.TEXTWEBCOLOR: is derived from \"color\""},
    {"derived dependency", OneTask(R"("attributes": {"DEPENDS": "2"})"),
     "tasks[0].attributes.DEPENDS: is derived from \"dependency\""},
    {"attribute a number", OneTask(R"("attributes": {"a": 1})"), "tasks[0].attributes.a: must be a string"},
    {"flag a number", OneTask(R"("flagged": 1)"), "tasks[0].flagged: must be true or false"},
    {"NUL in a text", OneTask(R"("comments": "a\u0000b")"),
     "tasks[0].comments: must not contain the character U+0000"},
    {"bad UTF-8", OneTask("\"comments\": \"\xC3\x28\""), "malformed JSON"},
    {"deep JSON", std::string(100000, '['), "line 1, column 2003: nested deeper than 2002 levels"},
    {"tasks too deep", Nested(1001), "nested deeper than"},
    // The last value would win silently; a duplicate is refused like an unknown field.
    {"top field twice", R"({"tasks": [{"title": "a"}], "tasks": []})", "plan.json: tasks: given twice"},
    {"task field twice", OneTask(R"("priority": 1, "priority": 2)"), "plan.json: tasks[0].priority: given twice"},
    {"id twice in a task", OneTask(R"("id": 1, "id": 2)"), "plan.json: tasks[0].id: given twice"},
    {"attribute twice", OneTask(R"("attributes": {"a": "1", "b": "2", "a": "3"})"),
     "plan.json: tasks[0].attributes.a: given twice"},
    {"time field twice", OneTask(R"("timeSpent": {"amount": 1, "amount": 2})"),
     "tasks[0].timeSpent.amount: given twice"},
    {"twice in an unknown field", R"({"x": {"a": 1, "a": 2}})", "plan.json: x.a: given twice"},
};

// Uses the same fixture, so the messages are made under the UTF-8 code page too.
class BadTaskListFile : public TaskListFile, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadTaskListFile, IsRefusedWithOneLineNamingFileAndPlace)
{
    const BadCase& c = GetParam();
    CHostTaskTree tree;
    // The exception is caught by hand because its text has to be examined. One of another type is
    // not caught here and fails the test in GoogleTest.
    try {
        ReadTaskList(c.sJson, "plan.json", tree);
        // Reached only if the reading returns normally, which means the bad text was taken.
        FAIL() << "accepted";
    } catch (const CTaskListError& e) {
        std::string sMessage = e.what();
        // A search backwards from position 0 can match only at the very start, so this demands the
        // file name as a prefix.
        EXPECT_EQ(sMessage.rfind("plan.json: ", 0), 0u) << sMessage;
        EXPECT_NE(sMessage.find(c.szExpected), std::string::npos) << sMessage;
        // One line even for errors in the JSON itself, whose text comes from the library.
        EXPECT_EQ(sMessage.find('\n'), std::string::npos) << sMessage;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadTaskListFile, ::testing::ValuesIn(kBadFiles));

// The counterpart of the row "tasks too deep": exactly MAX_DEPTH tasks inside one another must
// pass, in the reader and in the writer alike.
TEST_F(TaskListFile, TheDeepestAllowedNestingReadsAndWrites)
{
    CHostTaskTree tree;
    ReadTaskList(Nested(CHostTaskTree::MAX_DEPTH), "deep.json", tree);
    // Nested puts one task on each level, so the number of tasks equals the depth.
    EXPECT_EQ(tree.TaskCount(), static_cast<std::size_t>(CHostTaskTree::MAX_DEPTH));
    CHostTaskTree back;
    ReadTaskList(WriteTaskList(tree), "deep.json", back);
    EXPECT_EQ(back.TaskCount(), tree.TaskCount());
}

// With 100000 names, a search through all earlier keys for each new one would come to about five
// billion comparisons. The test checks the content and order of the result and sets no time limit.
TEST_F(TaskListFile, ManyAttributesOfOneTaskWriteInOrder)
{
    // Adding them one by one to an ordered JSON object searches its keys each time.
    const int nCount = 100000;
    std::string sFields = R"("attributes": {)";
    // The comma goes before each entry but the first, so the object has no trailing comma, which
    // JSON forbids.
    for (int i = 0; i < nCount; ++i)
        sFields += (i ? ", \"a" : "\"a") + std::to_string(i) + "\": \"" + std::to_string(i) + "\"";
    sFields += "}";
    CHostTaskTree tree;
    ReadTaskList(OneTask(sFields), "many.json", tree);
    const std::string sWritten = WriteTaskList(tree);
    // In the tree's order of names: "a0", "a1", "a10", ...
    EXPECT_NE(sWritten.find("\"a0\": \"0\",\n        \"a1\": \"1\",\n        \"a10\": \"10\""), std::string::npos);
    CHostTaskTree back;
    ReadTaskList(sWritten, "many.json", back);
    EXPECT_EQ(WriteTaskList(back), sWritten);
    // The last attribute given is also the last in order of names, so a list cut short at its end
    // would be noticed here.
    EXPECT_STREQ(back.GetTaskAttribute(back.GetFirstTask(0), "a99999"), "99999");
}

// A file that cannot be opened is reported as a CHostError with the path and the system's reason;
// the whole message is compared, not a part.
TEST_F(TaskListFile, LoadingNamesAMissingFile)
{
    CHostTaskTree tree;
    try {
        LoadTaskListFile("/nonexistent/plan.json", tree);
        FAIL() << "loaded";
    } catch (const CHostError& e) {
        EXPECT_STREQ(e.what(), "cannot read /nonexistent/plan.json: No such file or directory");
    }
}

}  // namespace
