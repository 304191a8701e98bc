// The export of a host tree to a .gan project: the golden file of a reference tree, the rules
// for each attribute, and the failures. The written files are read back with an independent XML
// parser, so these tests do not lean on the converter's own reader.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "CodePage.h"
#include "GanttExporter.h"
#include "GanttTestSupport.h"
#include "ExportFaults.h"
#include "FaultSeams.h"
#include "File.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"
#include "ScopedTimeZone.h"

namespace {

class GanttExport : public ::testing::Test {
protected:
    void SetUp() override { platform::SetACPForTesting(1252); }
    void TearDown() override { platform::SetACPForTesting(0); }

    // Exports the tree and parses the file; fails the test when either goes wrong.
    pugi::xml_node Export(CRecordingTaskTree& tree)
    {
        CGanttExporter exporter;
        m_sPath = m_dir.File("out.gan");
        EXPECT_TRUE(exporter.Export(&tree, m_sPath.c_str()));
        pugi::xml_parse_result res = m_doc.load_file(m_sPath.c_str());
        EXPECT_TRUE(res) << res.description();
        return m_doc.document_element();
    }

    // The attributes of an element as name=value lines, in file order.
    static std::string Attributes(pugi::xml_node node)
    {
        std::string s;
        for (pugi::xml_attribute a : node.attributes())
            s += std::string(a.name()) + "=" + a.value() + "\n";
        return s;
    }

    // The names of the child elements, in file order.
    static std::vector<std::string> Children(pugi::xml_node node)
    {
        std::vector<std::string> v;
        for (pugi::xml_node c : node.children())
            if (c.type() == pugi::node_element)
                v.push_back(c.name());
        return v;
    }

    CScopedTimeZone m_zone{"UTC"};
    testpaths::ScratchDir m_dir;
    std::string m_sPath;
    pugi::xml_document m_doc;
};

// The tree of the golden file: people on several tasks (names differing only in case among
// them), a completed task, every priority band, drive, network and web links, notes with markup,
// an empty colour and a title over 8192 bytes.
void BuildReferenceTree(CRecordingTaskTree& tree)
{
    TaskHandle h = tree.Add("Design");
    RecordedTask* t = &tree.Task(h);
    t->startDate = LocalTime(2009, 2, 2, 9);
    t->dueDate = LocalTime(2009, 2, 6, 17);
    t->priority = 7;
    t->percentDone = 40;
    t->attributes["TEXTWEBCOLOR"] = "#ff0000";
    t->allocatedTo = {"Alice", "Bob"};
    t->fileRef = "C:\\My Files\\plan.doc";
    t->comments = "Check <b>this</b> & \"that\"\r\nthen a>< b";

    TaskHandle hChild = tree.Add("Sketch", h);
    t = &tree.Task(hChild);
    t->startDate = LocalTime(2009, 2, 6);
    t->dueDate = LocalTime(2009, 2, 20);
    t->doneDate = LocalTime(2009, 2, 9, 12);
    t->priority = 9;
    t->percentDone = 60;
    t->attributes["TEXTWEBCOLOR"] = "#00ff00";
    t->allocatedTo = {"Carol"};
    t->fileRef = "\\\\server\\share\\specs v2.doc";

    hChild = tree.Add("Review", h);
    t = &tree.Task(hChild);
    t->startDate = LocalTime(2009, 2, 10);
    t->priority = 4;
    t->allocatedTo = {"alice", "Bob"};
    t->fileRef = "  http://example.test/a b?x=1+2&y=50%";

    h = tree.Add("Build");
    t = &tree.Task(h);
    t->startDate = LocalTime(2009, 2, 10);
    t->dueDate = LocalTime(2009, 2, 10, 18);
    t->priority = 3;
    t->percentDone = 10;
    t->allocatedTo = {"Dave", "Alice"};

    h = tree.Add(std::string(8200, 'x'));
    t = &tree.Task(h);
    t->priority = 6;
    t->attributes["TEXTWEBCOLOR"] = "";
    t->comments = std::string();
}

TEST_F(GanttExport, ReferenceTreeMatchesTheGoldenFile)
{
    CRecordingTaskTree tree;
    BuildReferenceTree(tree);
    CGanttExporter exporter;
    const std::string sPath = m_dir.File("reference.gan");
    ASSERT_TRUE(exporter.Export(&tree, sPath.c_str()));
    const std::string sActual = testpaths::ReadFile(sPath);
    const std::filesystem::path golden =
        testpaths::DataDir() / "gantt" / "export-people-priorities-links-notes-long-title.gan";
    if (std::getenv("TASKCONV_UPDATE_GOLDEN"))
        testpaths::WriteFile(golden, sActual);
    const std::string sExpected = testpaths::ReadFile(golden);
    ASSERT_FALSE(sExpected.empty()) << "golden file missing";
    if (sActual != sExpected) {
        std::size_t n = 0;
        while (n < sActual.size() && n < sExpected.size() && sActual[n] == sExpected[n])
            ++n;
        const std::size_t nFrom = n < 40 ? 0 : n - 40;
        ADD_FAILURE() << "the file differs from the golden file at byte " << n
                      << "\nwritten: " << sActual.substr(nFrom, 120)
                      << "\nexpected: " << sExpected.substr(nFrom, 120);
    }
}

TEST_F(GanttExport, ReferenceTreeResourcesFollowTheHashOrderAndAllocationsThePeoplesOrder)
{
    CRecordingTaskTree tree;
    BuildReferenceTree(tree);
    pugi::xml_node project = Export(tree);

    // Numbered in depth-first order, each task's people from last to first.
    const std::map<std::string, int> kNumbers = {{"Bob", 0}, {"Alice", 1}, {"Carol", 2}, {"alice", 3}, {"Dave", 4}};
    // Written bucket by bucket of the 17-bucket name hash (Bob 2, alice 11, Dave 12, Alice and
    // Carol 13), newest first within a bucket.
    const std::vector<std::string> expectedOrder = {"Bob", "alice", "Dave", "Carol", "Alice"};
    std::vector<std::string> order;
    for (pugi::xml_node r : project.child("resources").children("resource")) {
        order.push_back(r.attribute("name").value());
        EXPECT_EQ(r.attribute("id").as_int(), kNumbers.at(r.attribute("name").value()));
        EXPECT_STREQ(r.attribute("function").value(), "Default:0");
    }
    EXPECT_EQ(order, expectedOrder);

    std::vector<std::string> allocations;
    for (pugi::xml_node a : project.child("allocations").children("allocation"))
        allocations.push_back(std::string(a.attribute("task-id").value()) + ":" + a.attribute("resource-id").value());
    // Each task's allocations in the order of its people, whatever their numbers.
    EXPECT_EQ(allocations, (std::vector<std::string>{"1:1", "1:0", "2:2", "3:3", "3:0", "4:4", "4:1"}));
}

TEST_F(GanttExport, FileLayout)
{
    CRecordingTaskTree tree;
    BuildReferenceTree(tree);
    pugi::xml_node project = Export(tree);
    const std::string sText = testpaths::ReadFile(m_sPath);
    EXPECT_EQ(sText.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << sText.substr(0, 60);

    EXPECT_EQ(Children(project),
              (std::vector<std::string>{"resources", "tasks", "allocations", "taskdisplaycolumns", "calendars"}));
    pugi::xml_node design = project.child("tasks").child("task");
    EXPECT_EQ(Attributes(design), "id=1\nname=Design\ncolor=#ff0000\nstart=2009-02-02\nduration=5\ncomplete=40\n"
                                  "priority=2\nwebLink=file://C:\\My%20Files\\plan.doc\n");
    EXPECT_EQ(Children(design), (std::vector<std::string>{"notes", "task", "task"}));

    std::string sColumns;
    for (pugi::xml_node c : project.child("taskdisplaycolumns").children())
        sColumns += Attributes(c) + "|";
    EXPECT_EQ(sColumns, "property-id=tpd3\norder=0\nwidth=75\n|property-id=tpd4\norder=1\nwidth=75\n|"
                        "property-id=tpd5\norder=2\nwidth=75\n|");

    // The default week inside day-types after the two day types, where GanttProject reads it.
    pugi::xml_node calendars = project.child("calendars");
    EXPECT_EQ(Children(calendars), std::vector<std::string>{"day-types"});
    pugi::xml_node dayTypes = calendars.child("day-types");
    EXPECT_EQ(Children(dayTypes), (std::vector<std::string>{"day-type", "day-type", "default-week"}));
    EXPECT_EQ(Attributes(dayTypes.first_child()), "id=0\n");
    EXPECT_EQ(Attributes(dayTypes.first_child().next_sibling()), "id=1\n");
    EXPECT_EQ(Attributes(dayTypes.child("default-week")),
              "id=1\nname=default\nsun=1\nmon=0\ntue=0\nwed=0\nthu=0\nfri=0\nsat=1\n");
}

TEST_F(GanttExport, EmptyTreeAndTreeWithoutPeople)
{
    CRecordingTaskTree empty;
    pugi::xml_node project = Export(empty);
    EXPECT_EQ(Attributes(project), "tasks=\nallocations=\n");
    EXPECT_EQ(Children(project), (std::vector<std::string>{"taskdisplaycolumns", "calendars"}));

    CRecordingTaskTree tree;
    tree.Add("Alone");
    project = Export(tree);
    EXPECT_EQ(Attributes(project), "allocations=\n");
    EXPECT_EQ(Children(project), (std::vector<std::string>{"tasks", "taskdisplaycolumns", "calendars"}));
    // The project's name, where it has one, as GanttProject shows it.
    tree.ProjectName() = "Garden & shed";
    EXPECT_EQ(Attributes(Export(tree)), "name=Garden & shed\nallocations=\n");
}

TEST_F(GanttExport, DatesDurationCompletionAndPriority)
{
    struct Case {
        const char* szWhat;
        time32_t tStart, tDue, tDone;
        int nPriority, nPercent;
        const char* szAttributes;  // after id and name
    } const kCases[] = {
        // A task with a start and no end lasts its start day, as one without a valid end.
        {"start only", LocalTime(2009, 2, 2), 0, 0, 5, 0, "start=2009-02-02\nduration=1\ncomplete=0\npriority=1\n"},
        {"due earlier on the start's day", LocalTime(2009, 2, 2, 10), LocalTime(2009, 2, 2, 9), 0, 5, 0,
         "start=2009-02-02\nduration=1\ncomplete=0\npriority=1\n"},
        {"due before start", LocalTime(2009, 2, 2), LocalTime(2009, 1, 30), 0, 5, 0,
         "start=2009-02-02\nduration=1\ncomplete=0\npriority=1\n"},
        {"within a weekend", LocalTime(2009, 2, 7), LocalTime(2009, 2, 8), 0, 5, 0,
         "start=2009-02-07\nduration=1\ncomplete=0\npriority=1\n"},
        {"Friday to Monday", LocalTime(2009, 2, 6), LocalTime(2009, 2, 9), 0, 5, 30,
         "start=2009-02-06\nduration=2\ncomplete=30\npriority=1\n"},
        {"done wins over due", LocalTime(2009, 2, 2), LocalTime(2009, 2, 27), LocalTime(2009, 2, 4), 9, 50,
         "start=2009-02-02\nduration=3\ncomplete=100\npriority=-1\n"},
        {"done not after start uses due", LocalTime(2009, 2, 2), LocalTime(2009, 2, 3), LocalTime(2009, 2, 1), 2,
         0, "start=2009-02-02\nduration=2\ncomplete=100\npriority=-1\n"},
        // An end without a start is a milestone on that day, the done date before the due date.
        {"done without start", 0, LocalTime(2009, 2, 6), LocalTime(2009, 2, 4, 15), 2, 0,
         "meeting=true\nstart=2009-02-04\nduration=0\ncomplete=100\npriority=-1\n"},
        {"due without start", 0, LocalTime(2009, 2, 7, 18), 0, 2, 0,
         "meeting=true\nstart=2009-02-07\nduration=0\ncomplete=0\npriority=0\n"},
        {"priority -1", 0, 0, 0, -1, 0, "complete=0\npriority=0\n"},
        {"priority 3", 0, 0, 0, 3, 0, "complete=0\npriority=0\n"},
        {"priority 4", 0, 0, 0, 4, 0, "complete=0\npriority=1\n"},
        {"priority 6", 0, 0, 0, 6, 0, "complete=0\npriority=1\n"},
        {"priority 7", 0, 0, 0, 7, 0, "complete=0\npriority=2\n"},
        {"priority 10", 0, 0, 0, 10, 100, "complete=100\npriority=2\n"},
        // Before 1970 the times are negative, and a missing done date (0) is later than them.
        {"before 1970, not done", LocalTime(1969, 12, 1, 9), LocalTime(1969, 12, 5, 17), 0, 5, 0,
         "start=1969-12-01\nduration=5\ncomplete=0\npriority=1\n"},
        {"before 1970, done", LocalTime(1969, 12, 1), LocalTime(1969, 12, 5), LocalTime(1969, 12, 2), 5, 0,
         "start=1969-12-01\nduration=2\ncomplete=100\npriority=-1\n"},
    };
    for (const char* szZone : {"UTC", "Europe/Berlin"}) {
        CScopedTimeZone zone(szZone);
        for (const Case& c : kCases) {
            CRecordingTaskTree tree;
            RecordedTask& t = tree.Task(tree.Add("T"));
            // Times are made in the zone of the loop, not the one of the table.
            auto Rezone = [](time32_t tUtc) -> time32_t {
                if (!tUtc)
                    return 0;
                std::time_t tt = tUtc;
                std::tm tmUtc{};
                gmtime_r(&tt, &tmUtc);
                return LocalTime(tmUtc.tm_year + 1900, tmUtc.tm_mon + 1, tmUtc.tm_mday, tmUtc.tm_hour);
            };
            t.startDate = Rezone(c.tStart);
            t.dueDate = Rezone(c.tDue);
            t.doneDate = Rezone(c.tDone);
            t.priority = c.nPriority;
            t.percentDone = c.nPercent;
            pugi::xml_node task = Export(tree).child("tasks").child("task");
            EXPECT_EQ(Attributes(task), std::string("id=1\nname=T\n") + c.szAttributes) << c.szWhat << " " << szZone;
        }
    }
}

TEST_F(GanttExport, LinksAreEscapedForAUrlDecoder)
{
    struct Case {
        const char* szFileRef;
        const char* szLink;
    } const kCases[] = {
        {"C:\\My Files\\plan.doc", "file://C:\\My%20Files\\plan.doc"},
        {"\\\\server\\share\\a b.doc", "file://\\\\server\\share\\a%20b.doc"},
        {"http://example.test/a b", "http://example.test/a%20b"},
        {" \t C:\\x.doc", "file://C:\\x.doc"},
        {"D:\\50% +1.txt", "file://D:\\50%25%20%2B1.txt"},
        {"http://example.test/?q=a%20b", "http://example.test/?q=a%2520b"},
        {"plan.doc", "plan.doc"},
        {"AB:\\not-a-drive", "AB:\\not-a-drive"},  // ":\" not at the second character
        {"\\single", "\\single"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(MakeGanttLink(c.szFileRef), c.szLink) << c.szFileRef;

    CRecordingTaskTree tree;
    tree.Task(tree.Add("With")).fileRef = "C:\\a b.doc";
    tree.Task(tree.Add("Blank")).fileRef = "  ";
    tree.Task(tree.Add("Null")).fileRef = std::nullopt;
    pugi::xml_node tasks = Export(tree).child("tasks");
    std::vector<std::string> links;
    for (pugi::xml_node task : tasks.children("task"))
        links.push_back(task.attribute("webLink") ? task.attribute("webLink").value() : "(none)");
    EXPECT_EQ(links, (std::vector<std::string>{"file://C:\\a%20b.doc", "(none)", "(none)"}));
}

TEST_F(GanttExport, NotesColoursAndLongTitles)
{
    CRecordingTaskTree tree;
    RecordedTask& a = tree.Task(tree.Add("A"));
    a.comments = "x >< y <b>&amp;</b>";
    a.attributes["TEXTWEBCOLOR"] = "#123456";
    RecordedTask& b = tree.Task(tree.Add("B"));
    b.comments = "";
    RecordedTask& c = tree.Task(tree.Add("C"));
    c.comments = std::nullopt;
    c.title = std::string(8192, 'c');
    tree.Add(std::string(8193, 'd'));
    pugi::xml_node tasks = Export(tree).child("tasks");

    std::vector<pugi::xml_node> v;
    for (pugi::xml_node t : tasks.children("task"))
        v.push_back(t);
    ASSERT_EQ(v.size(), 4u);
    // Markup in notes is kept as it is, inside one CDATA section, with nothing beside it that a
    // reader keeping white space (GanttProject's does) would add to the notes.
    EXPECT_STREQ(v[0].child_value("notes"), "x >< y <b>&amp;</b>");
    EXPECT_EQ(v[0].child("notes").first_child().type(), pugi::node_cdata);
    pugi::xml_document keeping;
    ASSERT_TRUE(keeping.load_file(m_sPath.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
    pugi::xml_node notes = keeping.document_element().child("tasks").child("task").child("notes");
    EXPECT_EQ(std::distance(notes.children().begin(), notes.children().end()), 1);
    EXPECT_NE(testpaths::ReadFile(m_sPath).find("<notes><![CDATA[x >< y <b>&amp;</b>]]></notes>\r\n"),
              std::string::npos);
    EXPECT_STREQ(v[0].attribute("color").value(), "#123456");
    EXPECT_FALSE(v[1].child("notes"));
    EXPECT_FALSE(v[1].attribute("color"));
    EXPECT_FALSE(v[2].child("notes"));
    EXPECT_EQ(v[2].attribute("name").value(), std::string(8192, 'c'));
    // Over 8192 bytes the title becomes an element of its own.
    EXPECT_FALSE(v[3].attribute("name"));
    EXPECT_EQ(std::string(v[3].child_value("name")), std::string(8193, 'd'));
}

TEST_F(GanttExport, PeopleAndResourceNumbers)
{
    CRecordingTaskTree tree;
    for (const char* sz : {"One", "Two", "Three"})
        tree.Task(tree.Add(sz)).allocatedTo = {"Pat"};
    tree.Task(tree.Add("Four")).allocatedTo = {"A", "B", "a", "A"};
    pugi::xml_node project = Export(tree);

    std::map<std::string, int> resources;
    for (pugi::xml_node r : project.child("resources").children("resource"))
        resources[r.attribute("name").value()] = r.attribute("id").as_int();
    EXPECT_EQ(resources, (std::map<std::string, int>{{"Pat", 0}, {"A", 1}, {"a", 2}, {"B", 3}}));
    std::vector<std::string> allocations;
    for (pugi::xml_node a : project.child("allocations").children("allocation")) {
        EXPECT_EQ(Attributes(a).substr(Attributes(a).find("responsible")),
                  "responsible=true\nload=100.0\nfunction=Default:0\n");
        allocations.push_back(std::string(a.attribute("task-id").value()) + ":" + a.attribute("resource-id").value());
    }
    EXPECT_EQ(allocations, (std::vector<std::string>{"1:0", "2:0", "3:0", "4:1", "4:3", "4:2", "4:1"}));

    // A second export through the same object numbers its own people from 0.
    CRecordingTaskTree other;
    other.Task(other.Add("Only")).allocatedTo = {"Quinn"};
    CGanttExporter exporter;
    ASSERT_TRUE(exporter.Export(&tree, m_dir.File("first.gan").c_str()));
    ASSERT_TRUE(exporter.Export(&other, m_dir.File("second.gan").c_str()));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(m_dir.File("second.gan").c_str()));
    EXPECT_EQ(Attributes(doc.document_element().child("resources").child("resource")),
              "name=Quinn\nid=0\nfunction=Default:0\n");
    EXPECT_FALSE(doc.document_element().child("resources").child("resource").next_sibling());
}

// With the host's usual ids (1, 2, ...) and with ids far apart, which are looked up otherwise.
TEST_F(GanttExport, DependenciesAreWrittenInThePredecessorAsGanttProjectDoes)
{
    for (const std::uint32_t nScale : {1u, 1000003u}) {
        SCOPED_TRACE(nScale);
        auto id = [&](std::uint32_t n) { return std::to_string(n * nScale); };
        CRecordingTaskTree tree;
        const TaskHandle hA = tree.Add("A");
        const TaskHandle hB = tree.Add("B");
        tree.Task(hB).attributes["DEPENDS"] = id(1);
        const TaskHandle hC = tree.Add("C", hA);
        tree.Task(hC).attributes["DEPENDS"] = " " + id(2);
        tree.Task(hC).comments = "n";
        // A task earlier in the file depends on a later one.
        tree.Task(hA).attributes["DEPENDS"] = id(4);
        tree.Task(hA).comments = "n";
        const TaskHandle hD = tree.Add("D");
        // Not another exported task, or not a task id at all: nothing is written.
        tree.Task(tree.Add("Self")).attributes["DEPENDS"] = id(5);
        tree.Task(tree.Add("Missing")).attributes["DEPENDS"] = id(99);
        tree.Task(tree.Add("Title")).attributes["DEPENDS"] = "A";
        tree.Task(tree.Add("Trailing")).attributes["DEPENDS"] = id(1) + "x";
        tree.Task(tree.Add("Huge")).attributes["DEPENDS"] = "4294967297";
        ASSERT_EQ(tree.Task(hD).id, 4u);
        for (TaskHandle h = 1; h <= 9; ++h)
            tree.Task(h).id *= nScale;

        pugi::xml_node tasks = Export(tree).child("tasks");
        std::vector<std::string> depends;
        for (pugi::xpath_node n : tasks.select_nodes("//depend"))
            depends.push_back(n.node().parent().attribute("name").value() + std::string(":") + Attributes(n.node()));
        EXPECT_EQ(depends, (std::vector<std::string>{
                               "A:id=" + id(2) + "\ntype=2\ndifference=0\nhardness=Strong\n",
                               "B:id=" + id(3) + "\ntype=2\ndifference=0\nhardness=Strong\n",
                               "D:id=" + id(1) + "\ntype=2\ndifference=0\nhardness=Strong\n",
                           }));
        // After the notes, before the subtasks.
        EXPECT_EQ(Children(tasks.child("task")), (std::vector<std::string>{"notes", "depend", "task"}));
        EXPECT_EQ(Children(tasks.child("task").child("task")), (std::vector<std::string>{"notes"}));
    }
}

TEST_F(GanttExport, TextIsWrittenAsUtf8)
{
    CRecordingTaskTree tree;
    RecordedTask& t = tree.Task(tree.Add("Caf\xE9 \x80"));  // windows-1252: e acute, euro sign
    t.allocatedTo = {"J\xFCrgen"};
    t.comments = "Stra\xDF"
                 "e";
    Export(tree);
    const std::string sText = testpaths::ReadFile(m_sPath);
    EXPECT_NE(sText.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(sText.find("Caf\xC3\xA9 \xE2\x82\xAC"), std::string::npos);
    EXPECT_NE(sText.find("J\xC3\xBCrgen"), std::string::npos);
    EXPECT_NE(sText.find("Stra\xC3\x9F"
                         "e"),
              std::string::npos);
}

TEST_F(GanttExport, DeepAndWideTreesExportWithoutRecursion)
{
    // Both walks (people, then tasks) go over sibling chains and levels as loops: on a small
    // stack, one call per sibling of so long a chain would overflow it.
    const int nDepth = 200;
    const int nWidth = 20000;
    CRecordingTaskTree tree;
    TaskHandle hParent = 0;
    for (int i = 0; i < nDepth; ++i)
        hParent = tree.Add("L", hParent);
    tree.Task(hParent).allocatedTo = {"Deep"};
    for (int i = 0; i < nWidth; ++i)
        tree.Add("W");
    tree.Task(tree.AllTasks().back()).allocatedTo = {"Last"};
    CGanttExporter exporter;
    m_sPath = m_dir.File("wide.gan");
    bool bExported = false;
    RunOnSmallStack([&] { bExported = exporter.Export(&tree, m_sPath.c_str()); });
    ASSERT_TRUE(bExported);
    ASSERT_TRUE(m_doc.load_file(m_sPath.c_str()));
    pugi::xml_node project = m_doc.document_element();

    pugi::xml_node task = project.child("tasks").child("task");
    int nLevels = 0;
    for (pugi::xml_node t = task; t; t = t.child("task"))
        ++nLevels;
    EXPECT_EQ(nLevels, nDepth);
    std::size_t nTop = 0;
    for (pugi::xml_node t = task; t; t = t.next_sibling("task"))
        ++nTop;
    EXPECT_EQ(nTop, static_cast<std::size_t>(1 + nWidth));
    std::vector<std::string> allocations;
    for (pugi::xml_node a : project.child("allocations").children("allocation"))
        allocations.push_back(std::string(a.attribute("task-id").value()) + ":" + a.attribute("resource-id").value());
    EXPECT_EQ(allocations,
              (std::vector<std::string>{std::to_string(nDepth) + ":0", std::to_string(nDepth + nWidth) + ":1"}));
}

TEST_F(GanttExport, Failures)
{
    // No second extended interface: nothing is written.
    for (int nLevel : {0, 1}) {
        CRecordingTaskTree tree(nLevel);
        tree.Add("T");
        CGanttExporter exporter;
        const std::string sPath = m_dir.File("refused.gan");
        EXPECT_FALSE(exporter.Export(&tree, sPath.c_str()));
        EXPECT_FALSE(std::filesystem::exists(sPath));
        EXPECT_EQ(tree.LogText(), "QueryInterface(IID_ITaskTreeEx2) -> none\n");
    }

    // A destination that cannot be written is reported.
    CRecordingTaskTree tree;
    tree.Add("T");
    CGanttExporter exporter;
    EXPECT_FALSE(exporter.Export(&tree, m_dir.File("no-such-folder/out.gan").c_str()));
    EXPECT_FALSE(exporter.Export(&tree, m_dir.Path().string().c_str()));
    EXPECT_FALSE(exporter.Export(&tree, ""));
    EXPECT_FALSE(exporter.Export(nullptr, m_dir.File("null.gan").c_str()));
}

// An export that fails after pieces of the new file were written (the host failing, the disk
// full, the file-size limit reached) reports failure and leaves the existing file as it was,
// with nothing beside it.
TEST_F(GanttExport, AnExportThatFailsMidwayLeavesTheExistingFile)
{
    exportfaults::ExpectFailedExportsLeaveTheExistingFile<CGanttExporter>("keep.gan");
}

}  // namespace
