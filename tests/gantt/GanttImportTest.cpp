// The import of .gan projects into a recording tree: the calls it makes, the value rules, the
// mended GanttProject readings (priorities, links, durations, dependencies) and the failures.
#include <string>

#include <gtest/gtest.h>

#include "CodePage.h"
#include "GanttImporter.h"
#include "GanttTestSupport.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"
#include "ScopedTimeZone.h"
#include "TreeDescription.h"

namespace {

// Each test gets its own scratch folder and runs under code page 1252 and UTC, so the expected
// strings can hold exact 1252 bytes and exact epoch seconds. The recording tree gives two views of
// a result: LogText lists the calls made on it in order, and DescribeTree, given the tree, prints
// one line per task, indented by depth.
class GanttImport : public ::testing::Test {
protected:
    // The byte expectations depend on this code page: the UTF-8 escape %C3%A9 has to arrive as the
    // single byte 0xE9, which is what 1252 uses for that letter.
    void SetUp() override { platform::SetACPForTesting(1252); }
    // The setting is made through a global call rather than held by an object of the fixture, so
    // it has to be replaced here or 1252 would carry over into whatever test runs next.
    void TearDown() override { platform::SetACPForTesting(0); }

    // Imports the project text into the tree; the result of Import.
    bool Import(const std::string& sXml, CRecordingTaskTree& tree)
    {
        // The name is the same on each call, so a test that imports in a loop replaces the
        // previous text and needs a fresh tree, not a fresh folder.
        const std::string sPath = WriteGan(m_dir, "in.gan", sXml);
        CGanttImporter importer;
        return importer.Import(sPath.c_str(), &tree);
    }

    // As a member it is in force before SetUp and until after TearDown. A test that needs another
    // zone puts a second CScopedTimeZone in an inner scope over this one.
    CScopedTimeZone m_zone{"UTC"};
    testpaths::ScratchDir m_dir;
};

// One small project that touches most import steps: an entity in a name, a notes block with markup
// and a line break, an encoded link, a depend that names a child of its own task, and a task with
// neither dates nor priority. The allocations name task 8 before task 7, so their order differs
// from the task order and the two can be told apart in the log.
const char kSmallProject[] = R"(<project name="P">
  <tasks>
    <task id="7" name="Plan &amp; build" complete="40" start="2009-02-02" duration="5" priority="2"
          webLink="file://C:\My%20Files\plan.doc">
      <notes><![CDATA[first <b>line</b>
second]]></notes>
      <depend id="8" type="2" difference="0" hardness="Strong"/>
      <task id="8" name="Sub" complete="100" start="2009-02-06" duration="2"/>
    </task>
    <task id="9" name="Next"/>
  </tasks>
  <resources><resource id="0" name="Ann"/><resource id="1" name="Ben"/></resources>
  <allocations>
    <allocation task-id="8" resource-id="1"/>
    <allocation task-id="7" resource-id="0"/>
    <allocation task-id="7" resource-id="1"/>
  </allocations>
</project>)";

// Pins the complete call sequence, so an added, dropped or reordered call fails here even if the
// resulting tree would look the same.
TEST_F(GanttImport, CallsInOrder)
{
    CRecordingTaskTree tree;
    ASSERT_TRUE(Import(kSmallProject, tree));
    // Numbers passed to the tree are its own handles, not file ids: task 7 becomes 1, so the
    // dependency of Sub is "1". 1233532800 is 2 February 2009, 00:00 UTC; five working days from
    // that Monday end on Friday the 6th, 1233878400. Sub starts that Friday and lasts two, so it
    // ends on Monday the 9th, 1234137600, sent as a done date because it is 100% complete. Notes
    // are set even when empty, while dates and links are set only when there is something to set.
    EXPECT_EQ(tree.LogText(), "QueryInterface(IID_ITaskTreeEx2) -> ok\n"
                              "SetProjectName(\"P\")\n"
                              "NewTask(\"Plan & build\", 0) -> 1\n"
                              "SetTaskExternalID(1, \"7\")\n"
                              "SetTaskPercentDone(1, 40)\n"
                              "SetTaskStartDate(1, 1233532800)\n"
                              "SetTaskDueDate(1, 1233878400)\n"
                              "SetTaskPriority(1, 8)\n"
                              "SetTaskFileReferencePath(1, \"C:\\\\My Files\\\\plan.doc\")\n"
                              "SetTaskComments(1, \"first <b>line</b>\\nsecond\")\n"
                              "NewTask(\"Sub\", 1) -> 2\n"
                              "SetTaskExternalID(2, \"8\")\n"
                              "SetTaskPercentDone(2, 100)\n"
                              "SetTaskStartDate(2, 1233878400)\n"
                              "SetTaskDoneDate(2, 1234137600)\n"
                              "SetTaskPriority(2, 5)\n"
                              "SetTaskComments(2, \"\")\n"
                              "NewTask(\"Next\", 0) -> 3\n"
                              "SetTaskExternalID(3, \"9\")\n"
                              "SetTaskPercentDone(3, 0)\n"
                              "SetTaskPriority(3, 5)\n"
                              "SetTaskComments(3, \"\")\n"
                              "SetTaskDependency(2, \"1\")\n"
                              "AddTaskAllocatedTo(2, \"Ben\")\n"
                              "AddTaskAllocatedTo(1, \"Ann\")\n"
                              "AddTaskAllocatedTo(1, \"Ben\")\n");
}

// Covers both sides of an optional attribute: a name that is present is unescaped and set, and a
// name that is absent must not overwrite what the tree already holds.
TEST_F(GanttImport, TheProjectNameIsReadWhenTheFileHasOne)
{
    CRecordingTaskTree named;
    ASSERT_TRUE(
        Import(R"(<project name="House &amp; garden"><tasks><task id="1" name="A"/></tasks></project>)", named));
    EXPECT_EQ(named.ProjectName(), "House & garden");
    CRecordingTaskTree unnamed;
    // The name is filled in beforehand so that an import which wrongly set an empty project name
    // would show up; starting from a blank name, the two outcomes would look alike.
    unnamed.ProjectName() = "Kept";
    ASSERT_TRUE(Import(R"(<project><tasks><task id="1" name="A"/></tasks></project>)", unnamed));
    EXPECT_EQ(unnamed.ProjectName(), "Kept");
}

// The importer has to settle that the file is usable before it touches the tree, because calls
// already made on the tree are not taken back. The cases run from an unreadable file to
// well-formed XML that has no task directly under the project's own tasks element.
TEST_F(GanttImport, FailuresLeaveTheTreeUntouched)
{
    struct Case {
        const char* szWhat;
        const char* szXml;  // null: no file at all
    } const kCases[] = {
        {"missing file", nullptr},
        {"empty file", ""},
        {"not XML", "this is no project"},
        {"broken XML", "<project><tasks><task id=\"1\" name=\"A\"></tasks></project>"},
        {"other document element", "<tasks><task id=\"1\" name=\"A\"/></tasks>"},
        {"no tasks", "<project><resources><resource id=\"0\" name=\"A\"/></resources></project>"},
        {"tasks without a task",
         "<project><tasks><taskproperties/></tasks><resources><resource id=\"0\" name=\"A\"/></resources>"
         "<allocations><allocation task-id=\"1\" resource-id=\"0\"/></allocations></project>"},
        {"tasks only deeper down", "<project><view><tasks><task id=\"1\" name=\"A\"/></tasks></view></project>"},
    };
    for (const Case& c : kCases) {
        CRecordingTaskTree tree;
        CGanttImporter importer;
        // A null text means that no file is written, so the path points at a name that does not
        // exist in the scratch folder.
        const std::string sPath = c.szXml ? WriteGan(m_dir, "bad.gan", c.szXml) : m_dir.File("absent.gan");
        // Written over with plain empty text, so that the file really has zero bytes whatever
        // WriteGan puts around the text it is given.
        if (c.szXml && !*c.szXml)
            testpaths::WriteFile(sPath, "");
        EXPECT_FALSE(importer.Import(sPath.c_str(), &tree)) << c.szWhat;
        // An empty log is stricter than an empty task list: not even QueryInterface may appear,
        // which fixes the order as reading and checking the file first and asking the tree for its
        // interface second.
        EXPECT_EQ(tree.LogText(), "") << c.szWhat;
        EXPECT_TRUE(tree.AllTasks().empty()) << c.szWhat;
    }

    // A tree without the second extended interface is asked, and nothing else happens.
    for (int nLevel : {0, 1}) {
        CRecordingTaskTree tree(nLevel);
        EXPECT_FALSE(Import(kSmallProject, tree));
        EXPECT_EQ(tree.LogText(), "QueryInterface(IID_ITaskTreeEx2) -> none\n");
    }
    CGanttImporter importer;
    // A valid file with a null tree, then a valid tree with an empty and a null path. Each has to
    // return false without a crash, and the tree must see no call at all.
    EXPECT_FALSE(importer.Import(WriteGan(m_dir, "ok.gan", kSmallProject).c_str(), nullptr));
    CRecordingTaskTree tree;
    EXPECT_FALSE(importer.Import("", &tree));
    EXPECT_FALSE(importer.Import(nullptr, &tree));
    EXPECT_EQ(tree.LogText(), "");
}

// A failure after tasks have been made is not rolled back. Import returns false at once, and since
// dependencies and allocations are applied only after the last task, none of them reach the tree.
TEST_F(GanttImport, NewTaskFailingPartWayStopsBeforeLinksAndPeople)
{
    CRecordingTaskTree tree;
    // Two NewTask calls succeed and the third returns 0, which strikes at "Next", the last task of
    // the small project.
    tree.FailNewTaskAfter(2);
    EXPECT_FALSE(Import(kSmallProject, tree));
    const std::string sLog = tree.LogText();
    const std::string sLast = "NewTask(\"Next\", 0) -> 0\n";
    // Guards the subtraction below: sizes are unsigned, so a log shorter than the expected line
    // would wrap to a huge position and make substr throw instead of failing the test.
    ASSERT_GE(sLog.size(), sLast.size());
    // The failing NewTask must be the very last call, which rules out setters on handle 0 as well
    // as any later dependency or allocation.
    EXPECT_EQ(sLog.substr(sLog.size() - sLast.size()), sLast);
    // The two tasks made before keep every value already set on them.
    EXPECT_EQ(DescribeTree(tree), "Plan & build #7 2009-02-02..2009-02-06 40% p8 notes=\"first <b>line</b>\\nsecond\" "
                                  "link=\"C:\\\\My Files\\\\plan.doc\"\n"
                                  "  Sub #8 2009-02-06..2009-02-09! 100% p5\n");
}

// Covers element and attribute names at each level the importer looks up: project, tasks, task,
// resources and allocations. Opening and closing tags still agree in case, because XML itself
// demands that.
TEST_F(GanttImport, NamesMatchWithoutRegardToCase)
{
    CRecordingTaskTree tree;
    ASSERT_TRUE(Import("<PROJECT><Tasks><TASK ID=\"3\" Name=\"Upper\" COMPLETE=\"20\"><Task id=\"4\" name=\"Inner\"/>"
                       "</TASK></Tasks><RESOURCES><Resource id=\"1\" NAME=\"Kim\"/></RESOURCES>"
                       "<Allocations><ALLOCATION TASK-ID=\"4\" Resource-Id=\"1\"/></Allocations></PROJECT>",
                       tree));
    EXPECT_EQ(DescribeTree(tree), "Upper #3 20% p5\n  Inner #4 0% p5 {Kim}\n");
}

// The start day counts as the first day when it is a working day, so a duration of 1 ends on its
// own start. A weekend start moves on to the next working day: Saturday 7 February with duration 1
// ends on Monday the 9th. Start and end are judged separately, but without a valid start there is
// no end either.
TEST_F(GanttImport, DurationsCountWorkingDaysToLocalMidnight)
{
    // In the expected text "start..end" gives the dates, a "!" after the end marks it as done
    // rather than due, and "#" with nothing behind it is a task without an id. In the row starting
    // 2038-01-15, ten working days end on 28 January, past the 32-bit limit of 19 January, so only
    // the start survives.
    struct Case {
        const char* szAttributes;
        const char* szExpected;
    } const kCases[] = {
        {"start=\"2009-02-02\" duration=\"5\"", "T # 2009-02-02..2009-02-06 0% p5\n"},
        {"start=\"2009-02-02\" duration=\"5\" complete=\"100\"", "T # 2009-02-02..2009-02-06! 100% p5\n"},
        {"start=\"2009-02-02\" duration=\"5\" complete=\"99\"", "T # 2009-02-02..2009-02-06 99% p5\n"},
        {"start=\"2009-02-06\" duration=\"2\"", "T # 2009-02-06..2009-02-09 0% p5\n"},
        {"start=\"2009-02-07\" duration=\"1\"", "T # 2009-02-07..2009-02-09 0% p5\n"},  // Saturday start
        // Across the change to summer time in Berlin on 29 March 2009.
        {"start=\"2009-03-27\" duration=\"2\"", "T # 2009-03-27..2009-03-30 0% p5\n"},
        {"start=\"2009-03-29\" duration=\"1\"", "T # 2009-03-29..2009-03-30 0% p5\n"},
        {"start=\"2009-10-23\" duration=\"3\"", "T # 2009-10-23..2009-10-27 0% p5\n"},
        {"start=\"2009-02-02\" duration=\"0\"", "T # 2009-02-02.. 0% p5\n"},
        {"start=\"2009-02-02\"", "T # 2009-02-02.. 0% p5\n"},
        {"start=\"2009-02-02\" duration=\"-3\"", "T # 2009-02-02.. 0% p5\n"},
        {"start=\"2009-02-02\" duration=\"many\"", "T # 2009-02-02.. 0% p5\n"},
        {"duration=\"5\" complete=\"100\"", "T # 100% p5\n"},
        {"start=\"2009-02-30\" duration=\"5\"", "T # 0% p5\n"},
        {"start=\"soon\" duration=\"5\"", "T # 0% p5\n"},
        {"start=\"2009-2-5\" duration=\"1\"", "T # 2009-02-05..2009-02-05 0% p5\n"},
        // Beyond the host's 32-bit time values the dates are left out rather than cut.
        {"start=\"2040-01-02\" duration=\"1\"", "T # 0% p5\n"},
        {"start=\"2038-01-15\" duration=\"10\"", "T # 2038-01-15.. 0% p5\n"},
        // A milestone is its day alone, due or done, whatever its duration says.
        {"meeting=\"true\" start=\"2009-02-07\" duration=\"0\"", "T # ..2009-02-07 0% p5\n"},
        {"meeting=\"TRUE\" start=\"2009-02-04\" duration=\"3\" complete=\"100\"", "T # ..2009-02-04! 100% p5\n"},
        {"meeting=\"false\" start=\"2009-02-04\" duration=\"1\"", "T # 2009-02-04..2009-02-04 0% p5\n"},
        {"meeting=\"true\" start=\"soon\"", "T # 0% p5\n"},
    };
    // The same expected days must come out in both zones. In Berlin a weekend with a clock change
    // is 47 or 49 hours long, so adding 24-hour steps to the start would miss local midnight; UTC
    // has no such change and serves as the plain case.
    for (const char* szZone : {"UTC", "Europe/Berlin"}) {
        CScopedTimeZone zone(szZone);
        for (const Case& c : kCases) {
            CRecordingTaskTree tree;
            ASSERT_TRUE(Import(
                std::string("<project><tasks><task name=\"T\" ") + c.szAttributes + "/></tasks></project>", tree));
            EXPECT_EQ(DescribeTree(tree), c.szExpected) << c.szAttributes << " in " << szZone;
        }
    }
}

// Levels 3 and 4 are the fixed ends, 0 and 10; other values become value * 3 + 2, cut to a signed
// 8-bit number. So 1 gives 5, 2 gives 8 and -1 gives -1. A missing attribute counts as level 1 and
// gives 5, whereas an empty or non-numeric one reads as 0 and gives 2.
TEST_F(GanttImport, PrioritiesFollowGanttProjectsLevels)
{
    // For 2147483647 the low byte is 255, and 255 * 3 + 2 = 767, whose low byte is again 255, or
    // -1 when signed. For -2147483648 the low byte is 0, which leaves 2.
    struct Case {
        const char* szPriority;  // null: no attribute
        int nExpected;
    } const kCases[] = {
        {nullptr, 5},
        {"3", 0},
        {"0", 2},
        {"1", 5},
        {"2", 8},
        {"4", 10},
        {"-1", -1},
        {"", 2},
        {"high", 2},
        {"86", 4},  // 86 * 3 + 2 = 260, passed in 8 bits
        // The ends of the int range (and a number beyond them, read as the end) wrap the same way
        // instead of overflowing.
        {"2147483647", -1},
        {"-2147483648", 2},
        {"43333333333333333333", -1},
    };
    for (const Case& c : kCases) {
        CRecordingTaskTree tree;
        std::string sTask = "<task id=\"1\" name=\"T\"";
        if (c.szPriority)
            sTask += std::string(" priority=\"") + c.szPriority + "\"";
        ASSERT_TRUE(Import("<project><tasks>" + sTask + "/></tasks></project>", tree));
        EXPECT_EQ(tree.Task(1).priority, c.nExpected) << (c.szPriority ? c.szPriority : "(none)");
    }
}

// Decoding happens in one pass, so %25 yields a percent sign that is not read again as the start
// of an escape. Whether '+' means a space depends on the whole link: "a+b" without any escape
// keeps it, and a single valid escape elsewhere turns it into a space.
TEST_F(GanttImport, LinksAreDecodedOnce)
{
    // Some expected strings are split after \xE9 because a hex escape in C++ takes as many hex
    // digits as follow; without the split, the letters "Bb" would be read as part of the number.
    struct Case {
        const char* szLink;
        const char* szExpected;
    } const kCases[] = {
        {"file://C:\\My%20Files\\plan.doc", "C:\\My Files\\plan.doc"},
        {"file://D:\\50%25%20%2B1.txt", "D:\\50% +1.txt"},
        {"  file://\\\\server\\share\\a%20b.doc", "\\\\server\\share\\a b.doc"},
        {"http://example.test/a%20b", "http://example.test/a b"},
        {"http://example.test/a+b", "http://example.test/a+b"},
        // GanttProject's own form: everything encoded, ':' included, and '+' for a space.
        {"https%3A%2F%2Fexample.test%3A8080%3Fq1%3Dv1%26q2%3Dv2%23fragment",
         "https://example.test:8080?q1=v1&q2=v2#fragment"},
        {"http%3a%2f%2fexample.test%2fa+b", "http://example.test/a b"},
        {"file%3A%2F%2FC%3A%5Cx.doc", "C:\\x.doc"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"plan.doc", "plan.doc"},
        {"", ""},
        // Escaped bytes are UTF-8 and come into the system code page (windows-1252 here);
        // raw bytes and escapes that are no UTF-8 stay as they are.
        {"https%3A%2F%2Fexample.test%2Fcaf%C3%A9", "https://example.test/caf\xE9"},
        {"file://C:\\caf\xE9%20x", "C:\\caf\xE9 x"},
        {"http://example.test/%E9", "http://example.test/\xE9"},
        // A run of escapes is converted whole, ASCII and other bytes together.
        {"a%41%C3%A9%42b", "aA\xE9"
                           "Bb"},
        {"a%41%E9%42b", "aA\xE9"
                        "Bb"},
        {"a%41%42+b", "aAB b"},
        // GanttProject's encoding of a relative path: any escape makes every raw '+' a space,
        // as our export writes '+' as an escape.
        {"docs%2Fa+b%2Bc.pdf", "docs/a b+c.pdf"},
        {"http://example.test/a%20b+c", "http://example.test/a b c"},
        // "file://" goes only where the export put it: before a drive or network path.
        {"file:///C:/x.txt", "file:///C:/x.txt"},
        {"file%3A%2F%2F%2FC%3A%2Fx.txt", "file:///C:/x.txt"},
        {"file://server/share/x.txt", "file://server/share/x.txt"},
        {"file://C:/x.txt", "file://C:/x.txt"},
        {"file://", "file://"},
        {"file://C:", "file://C:"},
        {"file://C:\\", "C:\\"},
        {"file%3A%2F%2F%5C%5Cserver%5Cshare%5Ca+b.doc", "\\\\server\\share\\a b.doc"},
    };
    // The table calls the link parser directly, which keeps the cases free of XML escaping such as
    // that needed for '&'. The import below then shows that the parser's result is what reaches
    // the tree.
    for (const Case& c : kCases)
        EXPECT_EQ(ParseGanttLink(c.szLink), c.szExpected) << c.szLink;

    CRecordingTaskTree tree;
    ASSERT_TRUE(Import("<project><tasks><task name=\"A\" webLink=\"file://C:\\a%20b\"/><task name=\"B\" webLink=\" \"/>"
                       "</tasks></project>",
                       tree));
    EXPECT_EQ(DescribeTree(tree), "A # 0% p5 link=\"C:\\\\a b\"\n"
                                  "B # 0% p5\n");
    // Looks at the log as well as the tree: a blank link must cause no call for task 2, not a call
    // with an empty path.
    EXPECT_EQ(tree.LogText().find("SetTaskFileReferencePath(2"), std::string::npos);
}

// Only type 2 links count, and a task keeps the first predecessor found in file order. C is named
// by A and then by B, so it stays with A; the links of type 1, 3 and 4 are ignored, as is the one
// to the unknown id 99. E shows that a task may depend on its own parent.
TEST_F(GanttImport, DependenciesTakeTheFirstFinishToStartPredecessor)
{
    CRecordingTaskTree tree;
    ASSERT_TRUE(Import(R"(<project><tasks>
      <task id="1" name="A"><depend id="3" type="2"/><depend id="2" type="2"/></task>
      <task id="2" name="B"><depend id="3" type="2"/><depend id="4" type="3"/></task>
      <task id="3" name="C"><depend id="1" type="1"/><depend id="4" type="4"/></task>
      <task id="4" name="D"><depend id="99" type="2"/><depend id="5" type="2"/>
        <task id="5" name="E"/>
      </task>
    </tasks></project>)",
                       tree));
    // A depend inside P naming S means S depends on P; applied once every task exists.
    EXPECT_EQ(DescribeTree(tree), "A #1 0% p5\n"
                                  "B #2 0% p5 <-#1\n"
                                  "C #3 0% p5 <-#1\n"
                                  "D #4 0% p5\n"
                                  "  E #5 0% p5 <-#4\n");
    const std::string sLog = tree.LogText();
    // The last NewTask has to come before the first SetTaskDependency. Otherwise a depend that
    // names a task further down the file, as A does with C, would have no handle to point to.
    EXPECT_LT(sLog.rfind("NewTask"), sLog.find("SetTaskDependency"));
}

// Ids are matched as numbers but kept as text. 99999999999 is read as 2147483647 and so finds B,
// and " +2000000" finds C. E's id is read as -2147483648, which is how its allocation finds it,
// yet its external id remains "-2147483649". A and B name each other, and both dependencies are
// kept without a check for cycles.
TEST_F(GanttImport, IdsOfAnySizeLinkTasksAndPeople)
{
    // Negative, huge (atoi saturates), far apart and blank-led ids, named by depends and
    // allocations before and after their tasks; "0x10" is 0 to atoi and so names task 0.
    CRecordingTaskTree tree;
    ASSERT_TRUE(Import(R"(<project><tasks>
      <task id="-4" name="A"><depend id="99999999999" type="2"/><depend id=" +2000000" type="2"/></task>
      <task id="2147483647" name="B"><depend id="-4" type="2"/></task>
      <task id="2000000" name="C"><depend id="0x10" type="2"/></task>
      <task id="0" name="D"/>
      <task id="-2147483649" name="E"/>
    </tasks>
    <resources><resource id="-1" name="Ann"/><resource id="3000000" name="Ben"/></resources>
    <allocations>
      <allocation task-id="-4" resource-id="3000000"/>
      <allocation task-id="2000000" resource-id="-1"/>
      <allocation task-id="-2147483648" resource-id="-1"/>
      <allocation task-id="5" resource-id="-1"/>
    </allocations></project>)",
                       tree));
    EXPECT_EQ(DescribeTree(tree), "A #-4 0% p5 <-#2147483647 {Ben}\n"
                                  "B #2147483647 0% p5 <-#-4\n"
                                  "C #2000000 0% p5 <-#-4 {Ann}\n"
                                  "D #0 0% p5 <-#2000000\n"
                                  "E #-2147483649 0% p5 {Ann}\n");
}

// Only '#' followed by exactly six hex digits is a colour; anything else makes no call instead of
// setting a default. A sign or a leading blank is refused too, though number parsers of the C
// library would accept them, and although links do have leading blanks trimmed.
TEST_F(GanttImport, ColoursAreRead)
{
    // The value holds blue, green and red from the high byte to the low one, so #99ccff becomes
    // 0xFFCC99, which is 16764057. Black is a real colour with value 0 and must still produce a
    // call, so 0 cannot stand for "no colour".
    struct Case {
        const char* szColor;  // null: no attribute
        const char* szCall;   // the SetTaskColor line, "" when none
    } const kCases[] = {
        {"#99ccff", "SetTaskColor(1, 16764057)\n"},  // red 0x99 in the low byte
        {"#FF0000", "SetTaskColor(1, 255)\n"},
        {"#000000", "SetTaskColor(1, 0)\n"},  // GanttProject's black milestones
        {nullptr, ""},
        {"", ""},
        {"red", ""},
        {"#12345", ""},
        {"#1234567", ""},
        {"#12345g", ""},
        {"99ccff", ""},
        {"#+12345", ""},
        {" #99ccff", ""},
    };
    for (const Case& c : kCases) {
        CRecordingTaskTree tree;
        std::string sTask = "<task id=\"1\" name=\"T\"";
        if (c.szColor)
            sTask += std::string(" color=\"") + c.szColor + "\"";
        ASSERT_TRUE(Import("<project><tasks>" + sTask + "/></tasks></project>", tree));
        const std::string sLog = tree.LogText();
        const std::size_t nAt = sLog.find("SetTaskColor");
        // Cuts the one SetTaskColor line, newline included, out of the log. When there is no such
        // call the result is an empty string, which matches the "" of the rejected cases.
        EXPECT_EQ(nAt == std::string::npos ? std::string() : sLog.substr(nAt, sLog.find('\n', nAt) + 1 - nAt), c.szCall)
            << (c.szColor ? c.szColor : "(none)");
    }
}

// Both tasks with id 1 are made, and only the lookup by id is replaced by the later one.
// Allocations to the unknown task 9 and the unknown resource 7 are skipped without failing the
// import. People appear in the order of the allocations, hence New before Ann although Ann is
// listed first among the resources.
TEST_F(GanttImport, ResourcesAndAllocations)
{
    CRecordingTaskTree tree;
    ASSERT_TRUE(Import(R"(<project><tasks>
      <task id="1" name="First"/>
      <task id="1" name="Second"/>
      <task id="2" name="Third"/>
    </tasks>
    <resources>
      <resource id="0" name="Ann"/><resource id="1" name=""/><resource id="2" name="Old"/><resource id="2" name="New"/>
    </resources>
    <allocations>
      <allocation task-id="1" resource-id="0"/>
      <allocation task-id="2" resource-id="1"/>
      <allocation task-id="2" resource-id="2"/>
      <allocation task-id="9" resource-id="0"/>
      <allocation task-id="2" resource-id="7"/>
      <allocation task-id="2" resource-id="0"/>
    </allocations></project>)",
                       tree));
    // The later of two tasks with one id takes its allocations; a nameless person is never
    // allocated; the later of two resources with one id replaces the earlier.
    EXPECT_EQ(DescribeTree(tree), "First #1 0% p5\n"
                                  "Second #1 0% p5 {Ann}\n"
                                  "Third #2 0% p5 {New, Ann}\n");
}

TEST_F(GanttImport, MapsStartEmptyOnEveryImport)
{
    // The same importer object is used for both files, since a new one per file could not show
    // entries left over from an earlier import.
    CGanttImporter importer;
    CRecordingTaskTree first;
    ASSERT_TRUE(importer.Import(WriteGan(m_dir, "a.gan", kSmallProject).c_str(), &first));
    // A second file whose allocations and depends name the first file's ids finds nothing.
    CRecordingTaskTree second;
    ASSERT_TRUE(importer.Import(WriteGan(m_dir, "b.gan", R"(<project><tasks><task id="1" name="X"/></tasks>
        <allocations><allocation task-id="7" resource-id="0"/></allocations></project>)")
                                    .c_str(),
                                &second));
    // In the first import id 7 had handle 1, which is X in this tree. If the id tables were kept
    // between imports, the allocation would be resolved through them and X would be shown with
    // {Ann}.
    EXPECT_EQ(DescribeTree(second), "X #1 0% p5\n");
}

TEST_F(GanttImport, DeepAndWideFilesImportWithoutRecursion)
{
    // Nesting and sibling chains are walked as loops, so neither costs stack: on a small stack,
    // one call per sibling of so long a chain would overflow it.
    const int nDepth = 200;
    // The siblings are added at the top level after the nested chain is closed, so one file tests
    // both directions. Handles follow file order: 1 to 200 are the nested tasks and 201 to 20200
    // the siblings.
    const int nWidth = 20000;
    std::string sXml = "<project><tasks>";
    for (int i = 0; i < nDepth; ++i)
        sXml += "<task id=\"" + std::to_string(i) + "\" name=\"L" + std::to_string(i) + "\">";
    for (int i = 0; i < nDepth; ++i)
        sXml += "</task>";
    for (int i = 0; i < nWidth; ++i)
        sXml += "<task id=\"w" + std::to_string(i) + "\" name=\"W\"/>";
    sXml += "</tasks></project>";
    const std::string sPath = WriteGan(m_dir, "wide.gan", sXml);
    CRecordingTaskTree tree;
    bool bImported = false;
    // Only the import runs on the small stack. The tree and the result flag live outside and are
    // captured by reference, so the checks can be made here once the call has returned.
    RunOnSmallStack([&] { bImported = CGanttImporter().Import(sPath.c_str(), &tree); });
    ASSERT_TRUE(bImported);
    ASSERT_EQ(tree.AllTasks().size(), static_cast<std::size_t>(nDepth + nWidth));
    // Spot checks at the two ends: the innermost task hangs under the one made just before it, and
    // the last sibling has parent 0, so the walk climbed all the way back out of the nesting.
    EXPECT_EQ(tree.Task(nDepth).hParent, static_cast<TaskHandle>(nDepth - 1));
    EXPECT_EQ(tree.Task(nDepth + nWidth).hParent, 0u);
}

}  // namespace
