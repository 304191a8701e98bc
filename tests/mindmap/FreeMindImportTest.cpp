// Import of mind maps, case by case, and what fails an import.
#include <gtest/gtest.h>

#include <set>

#include "FreeMindImporter.h"
#include "MindMapFixtures.h"

using namespace mmtest;

namespace {

// The setter lines that every imported task gets when its node holds none of our attributes.
std::vector<std::string> DefaultSetterLines(TaskHandle h)
{
    // Handles appear in the log as plain decimal numbers, so the same list serves any task, the
    // first one of a case as well as each of the three tasks in
    // CallsEverySetterInOrderForAForeignNode.
    std::string t = std::to_string(h);
    // The order matters: CallsEverySetterInOrderForAForeignNode compares the whole log with these
    // lines one after another, while DistinctLines uses them only as a set. Creation date, last
    // change, colour, priority, done date and percentage are not listed, because they are set only
    // when the node gives a value for them.
    return {"SetTaskComments(" + t + ", \"\")",
            "SetTaskStatus(" + t + ", \"\")",
            "SetTaskFileReferencePath(" + t + ", \"\")",
            "SetTaskTimeEstimate(" + t + ", 0, 0)",
            "SetTaskTimeSpent(" + t + ", 0, 0)",
            "SetTaskDueDate(" + t + ", 0)",
            "SetTaskStartDate(" + t + ", 0)",
            "SetTaskPosition(" + t + ", 0)",
            "SetTaskFlag(" + t + ", 0)",
            "SetTaskCreatedBy(" + t + ", \"\")",
            "SetTaskRisk(" + t + ", 0)",
            "SetTaskExternalID(" + t + ", \"\")",
            "SetTaskCost(" + t + ", 0)",
            "SetTaskRecurrence(" + t + ", 0, 0, 0, 0)",
            "SetTaskVersion(" + t + ", \"\")"};
}

// The log without the interface query, the project name and the default setter lines of task 1,
// so that a case shows only what its node changes.
std::vector<std::string> DistinctLines(const CRecordingTaskTree& tree)
{
    // Only the lines of handle 1 are dropped, so a case whose node held a child would also show
    // every default line of task 2.
    std::vector<std::string> defaults = DefaultSetterLines(1);
    // A line is dropped only when its whole text matches. "SetTaskRisk(1, 3)" stays in the result,
    // while "SetTaskRisk(1, 0)" goes, even when an attribute in the node led to that zero. A
    // default call that no longer happens therefore goes unnoticed here, and the test with the
    // full log has to catch it.
    std::set<std::string> skip(defaults.begin(), defaults.end());
    std::vector<std::string> lines;
    for (const std::string& s : tree.Log())
        if (!skip.count(s) && s.rfind("QueryInterface(", 0) != 0 && s.rfind("SetProjectName(", 0) != 0)
            lines.push_back(s);
    // What is left keeps the order and the repetitions of the log, and the icon cases depend on
    // both.
    return lines;
}

// The node is put under a project node named "P", because the outermost node only names the
// project and its children become the tasks. The first node in sNode thus becomes task 1 with
// parent 0. The text may hold several sibling nodes.
std::string MapWithNode(const std::string& sNode)
{
    // There is no XML declaration, so these maps also go through the reading of maps that state no
    // encoding.
    return "<map version=\"1.0.1\">\n<node TEXT=\"P\">\n" + sNode + "\n</node>\n</map>\n";
}

// One node and the calls it must cause beyond the defaults.
struct NodeCase {
    // Printed when a check fails, since all cases run inside one test.
    const char* szName;
    // Put into the map as it stands, so special characters have to be written as XML entities
    // already.
    const char* szNode;
    // Compared as a whole: a missing, additional, repeated or reordered call fails the case.
    std::vector<std::string> lines;
};

// Each icon runs a search of its own over itself, what is below it and the icons after it. One
// search reports the done mark first and then the priorities in ascending order, not in document
// order. For full-5 then full-2, the first icon gives 2 and 5 and the second gives 2, hence the
// calls 2, 5, 2. The last icon's search comes last and so decides. Exact values from TaskPriority
// and TaskPercentDone are set after the icons, and only where they agree with what the icons show.
const NodeCase kNodeCases[] = {
    {"title from TEXT", "<node TEXT=\"A &amp; B\"/>", {"NewTask(\"A & B\", 0) -> 1"}},
    {"title from NODE rich content",
     "<node><richcontent TYPE=\"NODE\"><html><head><title>x</title></head><body><p>Rich <b>title</b></p>"
     "<p>second</p></body></html></richcontent></node>",
     {"NewTask(\"Rich title\\nsecond\", 0) -> 1"}},
    {"empty TEXT falls back to rich content",
     "<node TEXT=\"\"><richcontent TYPE=\"NODE\"><html><body><p>R</p></body></html></richcontent></node>",
     {"NewTask(\"R\", 0) -> 1"}},
    {"first non-empty NODE rich content",
     "<node><richcontent TYPE=\"NODE\"></richcontent><richcontent TYPE=\"NODE\">plain</richcontent>"
     "<richcontent TYPE=\"NODE\">later</richcontent></node>",
     {"NewTask(\"plain\", 0) -> 1"}},
    {"lower-case node type is no title",
     "<node><richcontent TYPE=\"node\"><html><body><p>R</p></body></html></richcontent></node>",
     {"NewTask(\"\", 0) -> 1"}},
    {"LOCALIZED_TEXT as the last fallback",
     "<node LOCALIZED_TEXT=\"new_mindmap\"/>",
     {"NewTask(\"new_mindmap\", 0) -> 1"}},
    {"TEXT before LOCALIZED_TEXT", "<node TEXT=\"T\" LOCALIZED_TEXT=\"L\"/>", {"NewTask(\"T\", 0) -> 1"}},
    {"times in milliseconds",
     "<node TEXT=\"A\" CREATED=\"1160462630102\" MODIFIED=\"1161587103055\"/>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskCreationDate(1, 1160462630)", "SetTaskLastModified(1, 1161587103)"}},
    {"three digits or fewer are no time, four give the first as seconds",
     "<node TEXT=\"A\" CREATED=\"999\" MODIFIED=\"4567\"/>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskLastModified(1, 4)"}},
    {"unreadable and too large times",
     "<node TEXT=\"A\" CREATED=\"soon\" MODIFIED=\"99999999999999999999\"/>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskLastModified(1, 2147483647)"}},
    {"colour red", "<node TEXT=\"A\" COLOR=\"#ff0000\"/>", {"NewTask(\"A\", 0) -> 1", "SetTaskColor(1, 255)"}},
    {"colour blue in COLORREF order",
     "<node TEXT=\"A\" COLOR=\"#0000FF\"/>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskColor(1, 16711680)"}},
    {"black, no hash and a lone hash set no colour",
     "<node TEXT=\"A\" COLOR=\"#000000\"/>",
     {"NewTask(\"A\", 0) -> 1"}},
    {"no hash", "<node TEXT=\"A\" COLOR=\"FF0000\"/>", {"NewTask(\"A\", 0) -> 1"}},
    {"lone hash", "<node TEXT=\"A\" COLOR=\"#\"/>", {"NewTask(\"A\", 0) -> 1"}},
    {"priority of the last full icon",
     "<node TEXT=\"A\"><icon BUILTIN=\"full-5\"/><icon BUILTIN=\"full-2\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPriority(1, 2)", "SetTaskPriority(1, 5)", "SetTaskPriority(1, 2)"}},
    {"done and priority, done date from MODIFIED",
     "<node TEXT=\"A\" MODIFIED=\"1233964800000\"><icon BUILTIN=\"full-2\"/><icon BUILTIN=\"button_ok\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskLastModified(1, 1233964800)", "SetTaskDoneDate(1, 1233964800)",
      "SetTaskPercentDone(1, 100)", "SetTaskPriority(1, 2)", "SetTaskDoneDate(1, 1233964800)",
      "SetTaskPercentDone(1, 100)"}},
    {"done without MODIFIED",
     "<node TEXT=\"A\"><icon BUILTIN=\"button_ok\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskDoneDate(1, 0)", "SetTaskPercentDone(1, 100)"}},
    {"an icon's search covers what is below it and the icons after it",
     "<node TEXT=\"A\"><icon><x BUILTIN=\"full-4\"/></icon><icon BUILTIN=\"full-1\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPriority(1, 1)", "SetTaskPriority(1, 4)", "SetTaskPriority(1, 1)"}},
    {"BUILTIN in any case, in a chain and beside another attribute",
     "<node TEXT=\"A\"><icon builtin=\"full-3\"/><icon><x BUILTIN=\"idea\"/><x Builtin=\"full-6\"/></icon>"
     "<icon NAME=\"full-2\" BUILTIN=\"full-7\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPriority(1, 3)", "SetTaskPriority(1, 6)", "SetTaskPriority(1, 7)",
      "SetTaskPriority(1, 6)", "SetTaskPriority(1, 7)", "SetTaskPriority(1, 7)"}},
    {"attributes written with an end tag, or holding more, read like the empty ones",
     "<node TEXT=\"A\"><attribute NAME=\"TaskRisk\" VALUE=\"3\"/><attribute NAME=\"TaskVersion\" VALUE=\"v\">"
     "</attribute><attribute NAME=\"TaskCreatedBy\" VALUE=\"me\"><x/></attribute>"
     "<attribute NAME=\"TaskRisk\" VALUE=\"4\"/><attribute NAME=\"TaskExternalID\"/>"
     "<attribute NAME=\"TaskExternalID\" VALUE=\"E\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskCreatedBy(1, \"me\")", "SetTaskRisk(1, 3)", "SetTaskExternalID(1, \"E\")",
      "SetTaskVersion(1, \"v\")"}},
    {"full-10, full-0 and Button_ok change nothing",
     "<node TEXT=\"A\"><icon BUILTIN=\"full-10\"/><icon BUILTIN=\"full-0\"/><icon BUILTIN=\"Button_ok\"/>"
     "<icon BUILTIN=\"idea\"/></node>",
     {"NewTask(\"A\", 0) -> 1"}},
    {"full-8 and full-9 are FreeMind's highest priorities",
     "<node TEXT=\"A\"><icon BUILTIN=\"full-9\"/><icon BUILTIN=\"full-8\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPriority(1, 8)", "SetTaskPriority(1, 9)", "SetTaskPriority(1, 8)"}},
    {"the exact priority where the icon shows it clamped",
     "<node TEXT=\"A\"><icon BUILTIN=\"full-9\"/><attribute NAME=\"TaskPriority\" VALUE=\"10\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPriority(1, 9)", "SetTaskPriority(1, 10)"}},
    {"no priority where no icon shows one",
     "<node TEXT=\"A\"><attribute NAME=\"TaskPriority\" VALUE=\"-1\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPriority(1, -1)"}},
    {"a priority icon changed elsewhere wins over the exact priority",
     "<node TEXT=\"A\"><icon BUILTIN=\"full-4\"/><attribute NAME=\"TaskPriority\" VALUE=\"10\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPriority(1, 4)"}},
    {"an icon removed elsewhere wins over the exact priority",
     "<node TEXT=\"A\"><attribute NAME=\"TaskPriority\" VALUE=\"10\"/></node>",
     {"NewTask(\"A\", 0) -> 1"}},
    {"done date from TaskDoneDate, not MODIFIED",
     "<node TEXT=\"A\" MODIFIED=\"1233964800000\"><icon BUILTIN=\"button_ok\"/>"
     "<attribute NAME=\"TaskDoneDate\" VALUE=\"1234051200\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskLastModified(1, 1233964800)", "SetTaskDoneDate(1, 1234051200)",
      "SetTaskPercentDone(1, 100)"}},
    {"done date from TaskDoneDate without MODIFIED",
     "<node TEXT=\"A\" MODIFIED=\"0\"><icon BUILTIN=\"button_ok\"/>"
     "<attribute NAME=\"TaskDoneDate\" VALUE=\"1234051200\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskDoneDate(1, 1234051200)", "SetTaskPercentDone(1, 100)"}},
    {"a done icon removed elsewhere wins over TaskDoneDate",
     "<node TEXT=\"A\"><attribute NAME=\"TaskDoneDate\" VALUE=\"1234051200\"/></node>",
     {"NewTask(\"A\", 0) -> 1"}},
    {"attribute names without regard to case, first with a VALUE wins",
     "<node TEXT=\"A\"><attribute NAME=\"taskstatus\"/><attribute NAME=\"TASKSTATUS\" VALUE=\"Open\"/>"
     "<attribute NAME=\"TaskStatus\" VALUE=\"Late\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskStatus(1, \"Open\")"}},
    {"numbers",
     "<node TEXT=\"A\"><attribute NAME=\"TaskDueDate\" VALUE=\"1233964800.9\"/>"
     "<attribute NAME=\"TaskStartDate\" VALUE=\"-5.5\"/><attribute NAME=\"TaskPosition\" VALUE=\"1e20\"/>"
     "<attribute NAME=\"TaskRisk\" VALUE=\"12abc\"/><attribute NAME=\"TaskFlag\" VALUE=\"2\"/>"
     "<attribute NAME=\"TaskCost\" VALUE=\"3.25\"/><attribute NAME=\"TaskTimeEstimate\" VALUE=\"7\"/>"
     "<attribute NAME=\"TaskTimeSpent\" VALUE=\"x\"/>"
     "<attribute NAME=\"nRegularity\" VALUE=\"3\"/><attribute NAME=\"dwSpecific1\" VALUE=\"-1\"/>"
     "<attribute NAME=\"dwSpecific2\" VALUE=\"99999999999\"/><attribute NAME=\"bRecalcFromDue\" VALUE=\"5\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskTimeEstimate(1, 7, 0)", "SetTaskDueDate(1, 1233964800)",
      "SetTaskStartDate(1, -5)", "SetTaskPosition(1, 2147483647)", "SetTaskFlag(1, 1)", "SetTaskRisk(1, 12)",
      "SetTaskCost(1, 3.25)", "SetTaskRecurrence(1, 3, 4294967295, 2147483647, 1)"}},
    {"texts",
     "<node TEXT=\"A\"><attribute NAME=\"TaskFileReferencePath\" VALUE=\"C:\\x.txt\"/>"
     "<attribute NAME=\"TaskCreatedBy\" VALUE=\"Ann\"/><attribute NAME=\"TaskExternalID\" VALUE=\"E1\"/>"
     "<attribute NAME=\"TaskVersion\" VALUE=\"2\"/><attribute NAME=\"TaskColor\" VALUE=\"255.00000000\"/>"
     "<attribute NAME=\"TaskCreationDate\" VALUE=\"7\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskFileReferencePath(1, \"C:\\\\x.txt\")", "SetTaskCreatedBy(1, \"Ann\")",
      "SetTaskExternalID(1, \"E1\")", "SetTaskVersion(1, \"2\")"}},
    {"percent done of a task our export left open",
     "<node TEXT=\"A\"><attribute NAME=\"TaskPercentDone\" VALUE=\"50\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskPercentDone(1, 50)"}},
    {"percent done of a task our export marked done",
     "<node TEXT=\"A\"><icon BUILTIN=\"button_ok\"/><attribute NAME=\"TaskPercentDone\" VALUE=\"30\"/>"
     "<attribute NAME=\"TaskDoneDate\" VALUE=\"1234051200\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskDoneDate(1, 1234051200)", "SetTaskPercentDone(1, 100)",
      "SetTaskPercentDone(1, 30)"}},
    {"a task marked done elsewhere is done to 100 percent",
     "<node TEXT=\"A\"><icon BUILTIN=\"button_ok\"/><attribute NAME=\"TaskPercentDone\" VALUE=\"30\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskDoneDate(1, 0)", "SetTaskPercentDone(1, 100)"}},
    {"a done mark removed elsewhere takes the percentage with it",
     "<node TEXT=\"A\"><attribute NAME=\"TaskPercentDone\" VALUE=\"100\"/>"
     "<attribute NAME=\"TaskDoneDate\" VALUE=\"1234051200\"/></node>",
     {"NewTask(\"A\", 0) -> 1"}},
    {"time units beside their times only",
     "<node TEXT=\"A\"><attribute NAME=\"TaskTimeEstimate\" VALUE=\"2.5\"/>"
     "<attribute NAME=\"TaskTimeEstimateUnits\" VALUE=\"72\"/><attribute NAME=\"TaskTimeSpentUnits\" VALUE=\"68\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskTimeEstimate(1, 2.5, 72)"}},
    {"comments from a FreeMind note as a reader sees it",
     "<node TEXT=\"A\"><richcontent TYPE=\"NOTE\"><html>\n  <head>\n\n  </head>\n  <body>\n    <p>\n"
     "      This linebreak:<br />is <b>bold</b>.\n    </p>\n    <ul>\n      <li>\n        a\n      </li>\n"
     "      <li>b</li>\n    </ul>\n  </body>\n</html>\n</richcontent></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskComments(1, \"This linebreak:\\nis bold.\\na\\nb\")"}},
    {"the last note wins",
     "<node TEXT=\"A\"><richcontent TYPE=\"NOTE\">first</richcontent><richcontent TYPE=\"NOTE\">second</richcontent>"
     "<attribute NAME=\"Comments\" VALUE=\"attr\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskComments(1, \"second\")"}},
    {"an empty last note gives the Comments attribute",
     "<node TEXT=\"A\"><richcontent TYPE=\"NOTE\">first</richcontent><richcontent TYPE=\"NOTE\"/>"
     "<attribute NAME=\"Comments\" VALUE=\"attr\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskComments(1, \"attr\")"}},
    {"the Comments attribute alone",
     "<node TEXT=\"A\"><attribute NAME=\"comments\" VALUE=\"line1&#xa;line2\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskComments(1, \"line1\\nline2\")"}},
    {"our note gives the attribute's exact text",
     "<node TEXT=\"A\"><richcontent TYPE=\"NOTE\"><html><head/><body><p>a</p><p/><p>&#160;b&#160;</p>"
     "<p>c d</p></body></html></richcontent><attribute NAME=\"Comments\" VALUE=\"a&#13;&#10;&#13;&#10; b &#13;&#10;c&#9;d\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskComments(1, \"a\\r\\n\\r\\n b \\r\\nc\\td\")"}},
    {"a note edited elsewhere wins over a stale attribute",
     "<node TEXT=\"A\"><richcontent TYPE=\"NOTE\"><html><body><p>new text</p></body></html></richcontent>"
     "<attribute NAME=\"Comments\" VALUE=\"old text\"/></node>",
     {"NewTask(\"A\", 0) -> 1", "SetTaskComments(1, \"new text\")"}},
    {"DETAILS rich content is neither title nor note",
     "<node TEXT=\"A\"><richcontent TYPE=\"DETAILS\"><html><body><p>d</p></body></html></richcontent></node>",
     {"NewTask(\"A\", 0) -> 1"}},
    {"POSITION, hook and unknown elements are not read",
     "<node TEXT=\"A\" POSITION=\"left\" FOLDED=\"true\"><hook NAME=\"x\"/><font NAME=\"S\" SIZE=\"9\"/>"
     "<edge COLOR=\"#ff0000\"/><cloud/><arrowlink DESTINATION=\"ID_1\"/></node>",
     {"NewTask(\"A\", 0) -> 1"}},
};

// Some values worth tracing: a time loses its last three digits, so 1160462630102 becomes
// 1160462630, "4567" becomes 4 and "999" sets nothing. Colours turn from RGB text to COLORREF with
// blue in the high byte, so #0000FF is 0xFF0000 or 16711680. Fractions are cut towards zero,
// "-5.5" to -5, and values too large stop at 2147483647. For dwSpecific1, "-1" becomes 4294967295.
TEST(FreeMindImport, ReadsEachPropertyOfANode)
{
    // The importer hands over narrow strings in the code page, so the scope fixes it to keep the
    // expected texts independent of the machine's setting.
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    for (const NodeCase& c : kNodeCases) {
        // A new tree for each case makes the handles start at 1 again, which the expected lines
        // and DistinctLines rely on.
        CRecordingTaskTree tree(1);
        // A check that does not stop the test, so one broken case still lets the others report.
        EXPECT_TRUE(ImportText(dir, MapWithNode(c.szNode), tree)) << c.szName;
        EXPECT_EQ(DistinctLines(tree), c.lines) << c.szName;
    }
}

// The node cases filter out the default lines. Here the log is compared unfiltered, so this is the
// test that notices a default setter that is dropped, added or moved.
TEST(FreeMindImport, CallsEverySetterInOrderForAForeignNode)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    CRecordingTaskTree tree(1);
    // B lies inside A and C follows A, which tells a depth-first walk from one that goes level by
    // level: the handles must come out as A 1, B 2, C 3.
    ASSERT_TRUE(ImportText(dir, MapWithNode("<node TEXT=\"A\"><node TEXT=\"B\"/></node><node TEXT=\"C\"/>"), tree));
    // The query for the extended tree comes before everything else, and the project gets its name
    // before the first task is made.
    std::vector<std::string> expected = {"QueryInterface(IID_ITaskTreeEx) -> ok", "SetProjectName(\"P\")"};
    // Title, parent handle and own handle. The first element spells out the tuple type, and the
    // plain braces after it are converted to that type.
    for (auto [sTitle, nParent, h] : {std::tuple{"A", 0, 1}, {"B", 1, 2}, {"C", 0, 3}}) {
        expected.push_back("NewTask(\"" + std::string(sTitle) + "\", " + std::to_string(nParent) + ") -> " +
                           std::to_string(h));
        // All setters of a task follow directly after its NewTask, so A is complete before its
        // child B is created.
        for (const std::string& s : DefaultSetterLines(static_cast<TaskHandle>(h)))
            expected.push_back(s);
    }
    EXPECT_EQ(tree.Log(), expected);
}

// The first node below the document element is the project. It gives only a name, taken from the
// same sources as a task title, and its icons, notes and attributes cause no calls.
TEST(FreeMindImport, ProjectNode)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    // These cases compare the full log, since DistinctLines would remove the SetProjectName line
    // they are about.
    struct Case {
        const char* szName;
        // A complete map, unlike the single node of NodeCase, because the cases vary the document
        // element and the project node itself.
        const char* szMap;
        // No case expects a NewTask line: even the child of the second project node "Two" must not
        // become a task.
        std::vector<std::string> log;
    } cases[] = {
        {"a map without nodes changes nothing",
         "<map version=\"1.0.1\"><attribute_registry/></map>",
         {"QueryInterface(IID_ITaskTreeEx) -> ok"}},
        {"a project node without children names the project",
         "<map version=\"1.0.1\"><node TEXT=\"Only\"><icon BUILTIN=\"button_ok\"/>"
         "<richcontent TYPE=\"NOTE\">n</richcontent><attribute NAME=\"TaskStatus\" VALUE=\"s\"/></node></map>",
         {"QueryInterface(IID_ITaskTreeEx) -> ok", "SetProjectName(\"Only\")"}},
        {"a project name from rich content",
         "<map version=\"1.0.0\"><node><richcontent TYPE=\"NODE\"><html><body><p><b>Test</b>map</p>"
         "<p>for tests</p></body></html></richcontent></node></map>",
         {"QueryInterface(IID_ITaskTreeEx) -> ok", "SetProjectName(\"Testmap\\nfor tests\")"}},
        {"a project name from LOCALIZED_TEXT",
         "<map version=\"freeplane 1.6.0\"><node LOCALIZED_TEXT=\"new_mindmap\"/></map>",
         {"QueryInterface(IID_ITaskTreeEx) -> ok", "SetProjectName(\"new_mindmap\")"}},
        {"a document element in capitals",
         "<MAP><node TEXT=\"Caps\"/></MAP>",
         {"QueryInterface(IID_ITaskTreeEx) -> ok", "SetProjectName(\"Caps\")"}},
        {"only the first project node counts",
         "<map><node TEXT=\"One\"/><node TEXT=\"Two\"><node/></node></map>",
         {"QueryInterface(IID_ITaskTreeEx) -> ok", "SetProjectName(\"One\")"}},
    };
    for (const Case& c : cases) {
        CRecordingTaskTree tree(1);
        // A map with no nodes at all is still a successful import, and it leaves the project name
        // alone.
        EXPECT_TRUE(ImportText(dir, c.szMap, tree)) << c.szName;
        EXPECT_EQ(tree.Log(), c.log) << c.szName;
    }
}

// The first map is valid UTF-8 and is converted to code page 1252. In the second one the byte E9
// stands right before a quote, which cannot be UTF-8, so the text is taken as code page 1252.
TEST(FreeMindImport, MapsWithoutAnEncodingAreUtf8)
{
    // FreeMind and Freeplane read every map as UTF-8; a map without a declaration in the
    // system code page still loads as it did.
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    CRecordingTaskTree tree(1);
    ASSERT_TRUE(ImportText(dir,
                           "<map version=\"1.0.1\"><node TEXT=\"P\"><node TEXT=\"Caf\xC3\xA9 \xF0\x9F\x98\x80\"/>"
                           "<node TEXT=\"&#xd83d;&#xde00;\"/></node></map>",
                           tree));
    // This has to hold before the tasks are looked up by handle below.
    ASSERT_EQ(tree.AllTasks().size(), 2u);
    // The two bytes C3 A9 become the single byte E9. The emoji has no place in code page 1252 and
    // becomes one '?', not one for each of its four UTF-8 bytes.
    EXPECT_EQ(tree.Task(1).title, "Caf\xE9 ?");
    // The two character references are the halves of a surrogate pair. They are joined into one
    // character first, so they too give a single '?'.
    EXPECT_EQ(tree.Task(2).title, "?");
    CRecordingTaskTree western(1);
    ASSERT_TRUE(
        ImportText(dir, "<map version=\"1.0.1\"><node TEXT=\"P\"><node TEXT=\"Caf\xE9\"/></node></map>", western));
    // The byte comes through unchanged, because the file and the target code page agree.
    EXPECT_EQ(western.Task(1).title, "Caf\xE9");
}

// The file has to be read and its document element checked before the first change to the tree, so
// that a failed import leaves nothing half done in the host's list.
TEST(FreeMindImport, FailsWithoutTouchingTheTree)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    struct Case {
        const char* szName;
        // Whole file contents, not a node for MapWithNode, since each of these breaks the document
        // itself.
        std::string sContent;
    } cases[] = {
        {"another document element", "<project><node TEXT=\"P\"><node TEXT=\"A\"/></node></project>"},
        {"not XML", "this is no map"},
        {"an empty file", ""},
        {"truncated XML", "<map version=\"1.0.1\"><node TEXT=\"P\"><node TEXT=\"A\">"},
    };
    for (const Case& c : cases) {
        CRecordingTaskTree tree(1);
        EXPECT_FALSE(ImportText(dir, c.sContent, tree)) << c.szName;
        // The interface query comes before the file is judged, so it is the one line allowed. Not
        // even the project name may be set, although the truncated map holds a readable "P".
        EXPECT_EQ(tree.Log(), std::vector<std::string>{"QueryInterface(IID_ITaskTreeEx) -> ok"}) << c.szName;
    }
    CRecordingTaskTree tree(1);
    // This goes through ImportFrom with a path, because ImportText would supply the content that
    // has to be absent here.
    EXPECT_FALSE(ImportFrom(dir.File("missing.mm"), tree));
    EXPECT_TRUE(tree.AllTasks().empty());
}

TEST(FreeMindImport, RefusesAHostWithoutTheExtendedTree)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    // With version 0 the recording tree answers the query with nothing, as a host without
    // ITaskTreeEx would.
    CRecordingTaskTree tree(0);
    // The map itself is good, so the refusal can only come from the missing interface.
    EXPECT_FALSE(ImportText(dir, MapWithNode("<node TEXT=\"A\"/>"), tree));
    EXPECT_EQ(tree.Log(), std::vector<std::string>{"QueryInterface(IID_ITaskTreeEx) -> none"});
    // No tree at all.
    CFreeMindImporter importer;
    // The importer has to return false for a null tree before it makes any call on it.
    EXPECT_FALSE(importer.Import(dir.File("in.mm").c_str(), nullptr));
}

// A refused task ends the whole import with false, but what was made before it stays: nothing is
// rolled back.
TEST(FreeMindImport, StopsAtTheFirstRefusedTask)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    CRecordingTaskTree tree(1);
    // The first two calls of NewTask succeed and the third returns 0. In document order the third
    // is C.
    tree.FailNewTaskAfter(2);
    EXPECT_FALSE(ImportText(dir,
                            MapWithNode("<node TEXT=\"A\"><node TEXT=\"B\"><node TEXT=\"C\"/></node>"
                                        "</node><node TEXT=\"D\"/>"),
                            tree));
    // A and B remain. D would be the fourth task and must not be tried, although it is no child of
    // the refused one.
    EXPECT_EQ(tree.AllTasks().size(), 2u);
    EXPECT_EQ(tree.ProjectName(), "P");
    // Being the last line of the log, this also shows that no setter is called with the handle 0
    // and that nothing follows the refusal.
    EXPECT_EQ(tree.Log().back(), "NewTask(\"C\", 2) -> 0");
}

// Covers the two shapes that can exhaust the stack: a long row of siblings and a deep chain of
// children.
TEST(FreeMindImport, ManySiblingsAndDeepNesting)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    // Neither walk may take one stack frame per node: 100,000 frames exhaust the stack.
    std::string sMap = "<map><node TEXT=\"P\">";
    // The depth is far smaller than the row, yet each level is a real parent and child pair that
    // the import has to keep apart.
    const int nSiblings = 100000, nDepth = 5000;
    for (int i = 0; i < nSiblings; ++i)
        sMap += "<node TEXT=\"s\"/>";
    // The chain opens after the last sibling, so its nodes are created last and its innermost node
    // is the very last task.
    for (int i = 0; i < nDepth; ++i)
        sMap += "<node TEXT=\"d\">";
    for (int i = 0; i < nDepth; ++i)
        sMap += "</node>";
    sMap += "</node></map>";
    CRecordingTaskTree tree(1);
    ASSERT_TRUE(ImportText(dir, sMap, tree));
    // 105000 tasks; the project node "P" is not one of them.
    ASSERT_EQ(tree.AllTasks().size(), static_cast<size_t>(nSiblings + nDepth));
    TaskHandle hDeepest = tree.AllTasks().back();
    // The siblings take the handles 1 to 100000 and the chain 100001 to 105000, so the deepest
    // task 105000 must have 104999 as its parent. A walk that lost its level would give another
    // one.
    EXPECT_EQ(tree.Task(hDeepest).hParent, hDeepest - 1);
}

// The result has to be the same as if every icon searched on its own, but without the cost of
// about five billion steps for this node.
TEST(FreeMindImport, ManyIconsOnOneNode)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    // Each icon's search reaches every icon after it; done per icon, that is quadratic.
    const int nIcons = 100000;
    // The done mark stands first, so only the first icon's search can reach it and it is reported
    // once.
    std::string sNode = "<node TEXT=\"A\"><icon BUILTIN=\"button_ok\"/>";
    for (int i = 0; i < nIcons; ++i)
        sNode += "<icon BUILTIN=\"idea\"/>";
    // The priority stands last, so the search of every icon reaches it.
    sNode += "<icon BUILTIN=\"full-3\"/></node>";
    CRecordingTaskTree tree(1);
    ASSERT_TRUE(ImportText(dir, MapWithNode(sNode.c_str()), tree));
    std::vector<std::string> expected = {"NewTask(\"A\", 0) -> 1", "SetTaskDoneDate(1, 0)",
                                         "SetTaskPercentDone(1, 100)"};
    // One call for each icon: the done mark, the 100000 idea icons and the full-3 icon itself make
    // 100002.
    expected.insert(expected.end(), nIcons + 2, "SetTaskPriority(1, 3)");
    EXPECT_EQ(DistinctLines(tree), expected);
}

// The ids in a map are those of the list it was exported from. The host gives new ids on import,
// so each dependency has to be translated from the old id to the new one.
TEST(FreeMindImport, PeopleAndDependenciesOfOurExport)
{
    CodePageScope cp(1252);
    testpaths::ScratchDir dir;
    // The id 7 is used twice on purpose, by B and by D, and 99 belongs to no node. " 40 " has
    // blanks around it, which must not hinder the match.
    const std::string sMap = MapWithNode(
        "<node TEXT=\"A\"><attribute NAME=\"TaskID\" VALUE=\"40\"/>"
        "<attribute NAME=\"TaskAllocatedTo\" VALUE=\"Ann\"/><attribute NAME=\"taskallocatedto\" VALUE=\"\"/>"
        "<attribute NAME=\"TaskAllocatedTo\" VALUE=\"Bob\"/>"
        "<node TEXT=\"B\"><attribute NAME=\"TaskID\" VALUE=\"7\"/>"
        "<attribute NAME=\"TaskDependency\" VALUE=\" 40 \"/></node></node>"
        "<node TEXT=\"C\"><attribute NAME=\"TaskDependency\" VALUE=\"7\"/></node>"
        "<node TEXT=\"D\"><attribute NAME=\"TaskID\" VALUE=\"7\"/><attribute NAME=\"TaskDependency\" VALUE=\"99\"/></node>"
        "<node TEXT=\"E\"><attribute NAME=\"TaskDependency\" VALUE=\"other.tdl?4\"/></node>");
    // Without an argument the tree also offers the version that takes people, unlike the tree(1)
    // used further down.
    CRecordingTaskTree tree;
    // Three tasks with the ids 100 to 102 are there beforehand, so the imported ones start at
    // index 3 and the numbers from the map cannot fit the host's tasks by chance.
    for (int i = 0; i < 3; ++i)
        tree.Task(tree.Add("before")).id = 100 + i;
    ASSERT_TRUE(ImportText(dir, sMap, tree));
    // People in their order (an empty name too); a dependency on a node of the map names the
    // task made of the first node with that id, by the host's id; an id no node had is left
    // out; a text that is no id stays as written.
    const std::vector<TaskHandle>& all = tree.AllTasks();
    // The three earlier tasks and the five from the map, in the order A to E at the indexes 3 to
    // 7.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(tree.Task(all[3]).allocatedTo, (std::vector<std::string>{"Ann", "", "Bob"}));
    EXPECT_EQ(tree.Task(all[4]).dependency, std::to_string(tree.Task(all[3]).id));
    // C names the id 7, which both B and D carry. B comes first in the map, so the dependency goes
    // to B at index 4.
    EXPECT_EQ(tree.Task(all[5]).dependency, std::to_string(tree.Task(all[4]).id));
    // Keeping "99" could link D to an unrelated task of the host that happens to have this id.
    EXPECT_EQ(tree.Task(all[6]).dependency, "");
    EXPECT_EQ(tree.Task(all[7]).dependency, "other.tdl?4");
    const std::string sLog = tree.LogText();
    // The last NewTask has to come before the first SetTaskDependency. A dependency may point to a
    // node further down, whose new id is known only once all tasks have been made.
    EXPECT_LT(sLog.rfind("NewTask"), sLog.find("SetTaskDependency"));

    // A host without the second version of the tree gets the rest of the map.
    CRecordingTaskTree older(1);
    ASSERT_TRUE(ImportText(dir, sMap, older));
    // The people are left out without failing the import.
    EXPECT_TRUE(older.Task(1).allocatedTo.empty());
    // This tree was empty, so A gets the id 1, and the 40 that B names becomes "1". Dependencies
    // need no more than the first version of the extended tree.
    EXPECT_EQ(older.Task(2).dependency, "1");
}

}  // namespace
