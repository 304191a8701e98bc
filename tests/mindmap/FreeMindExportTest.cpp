// Export of task trees as mind maps: the golden file, the layout rules and what fails an export.
#ifndef _WIN32
#include <sys/wait.h>
#else
// The Windows runtime's pclose gives the exit code itself.
#define WIFEXITED(n) true
#define WEXITSTATUS(n) (n)
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <regex>

#include "ExportFaults.h"
#include "FaultSeams.h"
#include "File.h"
#include "FreeMindExporter.h"
#include "MindMapFixtures.h"
#include "XmlDocument.h"

using namespace mmtest;

namespace {

const char kGolden[] = "mindmap/reference-export.mm";

// Compares line by line first, so that a difference shows where it is.
void ExpectSameText(const std::string& sActual, const std::string& sExpected)
{
    size_t nLine = 1, i = 0;
    while (i < sActual.size() && i < sExpected.size() && sActual[i] == sExpected[i]) {
        if (sActual[i] == '\n')
            ++nLine;
        ++i;
    }
    if (i == sActual.size() && i == sExpected.size())
        return;
    size_t nStart = sExpected.rfind('\n', i == 0 ? 0 : i - 1);
    nStart = nStart == std::string::npos ? 0 : nStart + 1;
    ADD_FAILURE() << "first difference in line " << nLine
                  << "\n  expected: " << sExpected.substr(nStart, std::min<size_t>(200, sExpected.size() - nStart))
                  << "\n  actual:   " << sActual.substr(nStart, std::min<size_t>(200, sActual.size() - nStart));
}

// The side the next top-level node of this library gets, found as a host would see it: by an
// export of one task (which uses up that side).
std::string TakeNextSide(const testpaths::ScratchDir& dir)
{
    CRecordingTaskTree probe;
    probe.Add("probe");
    std::string sPath = dir.File("probe.mm");
    EXPECT_TRUE(ExportTo(probe, sPath));
    std::vector<std::string> sides = AttributeValues(testpaths::ReadFile(sPath), "POSITION");
    return sides.size() == 1 ? sides[0] : std::string();
}

// The left/right toggle lives as long as the library, and other tests export too: each test
// here starts where a freshly loaded library does, with "right" next.
class FreeMindExport : public testing::Test {
protected:
    void SetUp() override
    {
        if (TakeNextSide(m_dir) == "right")
            TakeNextSide(m_dir);
    }

    // Exports and loads the file back into a document, as a check of its structure.
    std::string ExportText(ITaskTree& tree)
    {
        std::string sPath = m_dir.File("out.mm");
        EXPECT_TRUE(ExportTo(tree, sPath));
        return testpaths::ReadFile(sPath);
    }
    bool ExportAndLoad(ITaskTree& tree, CXmlDocument& doc)
    {
        std::string sPath = m_dir.File("out.mm");
        return ExportTo(tree, sPath) && doc.Load(sPath.c_str(), "map");
    }

    CodePageScope m_cp{1252};
    testpaths::ScratchDir m_dir;
};

TEST_F(FreeMindExport, MatchesTheGoldenFile)
{
    CRecordingTaskTree tree;
    BuildReferenceTree(tree);
    std::string sText = ExportText(tree);

    // FreeMind and Freeplane take a file as a map only when it starts like this.
    EXPECT_EQ(sText.rfind("<map version=\"1.0.1\">", 0), 0u);
    for (unsigned char c : sText)
        ASSERT_LT(c, 0x80) << "the map must be plain ASCII";
    // Long values stay attributes: FreeMind and Freeplane drop a TEXT child element.
    EXPECT_NE(sText.find(" TEXT=\"" + LongTitle() + "\""), std::string::npos);

    std::filesystem::path golden = testpaths::DataDir() / kGolden;
    if (std::getenv("TASKCONV_UPDATE_GOLDEN"))
        testpaths::WriteFile(golden, sText);
    std::string sGolden = testpaths::ReadFile(golden);
    ExpectSameText(sText, sGolden);

    // Three top-level nodes took "right", "left", "right": the second export starts on the left
    // and is otherwise the same file.
    std::string sSecond = std::regex_replace(sGolden, std::regex("POSITION=\"(right|left)\""), "POSITION=\"$1_\"");
    sSecond = std::regex_replace(sSecond, std::regex("POSITION=\"right_\""), "POSITION=\"left\"");
    sSecond = std::regex_replace(sSecond, std::regex("POSITION=\"left_\""), "POSITION=\"right\"");
    ExpectSameText(ExportText(tree), sSecond);
}

TEST_F(FreeMindExport, PositionAlternatesAcrossExports)
{
    CRecordingTaskTree tree;
    for (const char* sz : {"a", "b", "c"})
        tree.Add(sz);
    tree.Add("nested", 1);
    EXPECT_EQ(AttributeValues(ExportText(tree), "POSITION"), (std::vector<std::string>{"right", "left", "right"}));
    // A second exporter of the same library goes on from where the first stopped.
    EXPECT_EQ(AttributeValues(ExportText(tree), "POSITION"), (std::vector<std::string>{"left", "right", "left"}));
    // Six sides given: the next is "right" again.
    EXPECT_EQ(TakeNextSide(m_dir), "right");
    EXPECT_EQ(TakeNextSide(m_dir), "left");
}

TEST_F(FreeMindExport, TreeWithoutTasks)
{
    CRecordingTaskTree tree;
    CXmlDocument doc;
    ASSERT_TRUE(ExportAndLoad(tree, doc));
    CXmlElement* pProject = doc.GetItem("node");
    ASSERT_NE(pProject, nullptr);
    EXPECT_EQ(pProject->GetSibling(), nullptr);
    EXPECT_EQ(doc.Root()->GetItemValue("version"), "1.0.1");
    std::vector<std::string> names;
    for (POSITION pos = pProject->GetFirstItemPos(); pos;)
        names.push_back(pProject->GetNextItem(pos)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"TEXT", "hook", "attribute_registry"}));
    EXPECT_EQ(pProject->GetItem("TEXT")->GetType(), XIT_ATTRIBUTE);
    EXPECT_EQ(pProject->GetItemValue("TEXT"), "");
    EXPECT_EQ(pProject->GetItemValue("hook", "NAME"), "accessories/plugins/AutomaticLayout.properties");
    EXPECT_EQ(pProject->GetItemValue("attribute_registry", "SHOW_ATTRIBUTES"), "hide");
}

TEST_F(FreeMindExport, NodeLayout)
{
    CRecordingTaskTree tree;
    tree.ProjectName() = "P";
    TaskHandle hDone = tree.Add("done and 3");
    tree.Task(hDone).doneDate = 5;
    tree.Task(hDone).priority = 3;
    tree.Task(hDone).lastModified = 1233964800;
    TaskHandle hPlain = tree.Add("plain");
    tree.Task(hPlain).comments = std::nullopt;
    tree.Task(hPlain).title = std::nullopt;
    tree.Task(hPlain).dwSpecific2 = 0x80000000;

    CXmlDocument doc;
    ASSERT_TRUE(ExportAndLoad(tree, doc));
    CXmlElement* pFirst = doc.Root()->GetItem("node", "node");
    ASSERT_NE(pFirst, nullptr);
    CXmlElement* pSecond = pFirst->GetSibling();
    ASSERT_NE(pSecond, nullptr);

    EXPECT_EQ(pFirst->GetItemValue("MODIFIED"), "1233964800000");
    CXmlElement* pIcon = pFirst->GetItem("icon");
    ASSERT_NE(pIcon, nullptr);
    EXPECT_EQ(pIcon->GetItemValue("BUILTIN"), "button_ok");
    ASSERT_NE(pIcon->GetSibling(), nullptr);
    EXPECT_EQ(pIcon->GetSibling()->GetItemValue("BUILTIN"), "full-3");
    EXPECT_EQ(pIcon->GetSibling()->GetSibling(), nullptr);

    // No comments: no note, no Comments attribute; null texts are written as empty ones.
    EXPECT_EQ(pSecond->GetItem("icon"), nullptr);
    EXPECT_EQ(pSecond->GetItem("richcontent"), nullptr);
    EXPECT_EQ(pSecond->GetItemValue("TEXT"), "");
    EXPECT_EQ(pSecond->GetItemValue("MODIFIED"), "0");
    std::vector<std::pair<std::string, std::string>> attributes;
    for (CXmlElement* p = pSecond->GetItem("attribute"); p; p = p->GetSibling())
        attributes.emplace_back(p->GetItemValue("NAME"), p->GetItemValue("VALUE"));
    std::vector<std::pair<std::string, std::string>> expected = {{"TaskStatus", ""},
                                                                 {"TaskFileReferencePath", ""},
                                                                 {"TaskColor", "0.00000000"},
                                                                 {"TaskPercentDone", "0"},
                                                                 {"TaskTimeEstimate", "0.00000000"},
                                                                 {"TaskTimeSpent", "0.00000000"},
                                                                 {"TaskDueDate", "0"},
                                                                 {"TaskStartDate", "0"},
                                                                 {"TaskPosition", "0"},
                                                                 {"TaskFlag", "0"},
                                                                 {"TaskCreatedBy", ""},
                                                                 {"TaskCreationDate", "0"},
                                                                 {"TaskRisk", "0"},
                                                                 {"TaskExternalID", ""},
                                                                 {"TaskCost", "0.00000000"},
                                                                 {"nRegularity", "0"},
                                                                 {"dwSpecific1", "0"},
                                                                 {"dwSpecific2", "-2147483648"},
                                                                 {"bRecalcFromDue", "0"},
                                                                 {"TaskVersion", ""},
                                                                 {"TaskID", "2"}};
    EXPECT_EQ(attributes, expected);
}

TEST_F(FreeMindExport, UnitsPeopleAndTheDependencyAreAttributes)
{
    CRecordingTaskTree tree;
    RecordedTask& t = tree.Task(tree.Add("a"));
    t.id = 4000000000u;
    t.timeEstimate = 2;
    t.timeEstimateUnits = 'D';
    t.timeSpent = 1;
    t.timeSpentUnits = 'H';
    t.allocatedTo = {"Ann", "", "Bob"};
    t.attributes["DEPENDS"] = "17";
    CXmlDocument doc;
    ASSERT_TRUE(ExportAndLoad(tree, doc));
    std::vector<std::string> attributes;
    for (CXmlElement* p = doc.GetItem("node")->GetItem("node")->GetItem("attribute"); p; p = p->GetSibling()) {
        const std::string sName = p->GetItemValue("NAME");
        if (sName.find("Time") != std::string::npos || sName.find("Allocated") != std::string::npos ||
            sName == "TaskID" || sName == "TaskDependency")
            attributes.push_back(sName + "=" + p->GetItemValue("VALUE"));
    }
    // Each unit beside its time; the people in their order, one attribute each.
    EXPECT_EQ(attributes, (std::vector<std::string>{"TaskTimeEstimate=2.00000000", "TaskTimeEstimateUnits=68",
                                                    "TaskTimeSpent=1.00000000", "TaskTimeSpentUnits=72",
                                                    "TaskID=4000000000", "TaskDependency=17", "TaskAllocatedTo=Ann",
                                                    "TaskAllocatedTo=", "TaskAllocatedTo=Bob"}));
    // A host without the second version of the tree gives no people, and the rest as before.
    CRecordingTaskTree older(1);
    older.Task(older.Add("a")).allocatedTo = {"Ann"};
    EXPECT_EQ(ExportText(older).find("TaskAllocatedTo"), std::string::npos);
}

// The names of a node's items (its attributes and child elements) in file order, and the
// FreeMind attributes among them as NAME=VALUE.
std::vector<std::string> ItemNames(CXmlElement* pNode)
{
    std::vector<std::string> names;
    // Each entry heads the chain of the items of its name.
    for (POSITION pos = pNode->GetFirstItemPos(); pos;) {
        for (CXmlElement* pItem = pNode->GetNextItem(pos); pItem; pItem = pItem->GetSibling()) {
            if (pItem->GetName() == "icon")
                names.push_back("icon " + pItem->GetItemValue("BUILTIN"));
            else if (pItem->GetName() == "attribute")
                names.push_back(pItem->GetItemValue("NAME") + "=" + pItem->GetItemValue("VALUE"));
            else if (pItem->GetName() != "node")
                names.push_back(pItem->GetName() + "=" + pItem->GetValue());
        }
    }
    return names;
}

TEST_F(FreeMindExport, CreationDoneDateColourAndPriorityAsOtherProgramsReadThem)
{
    CRecordingTaskTree tree;
    RecordedTask& a = tree.Task(tree.Add("a"));
    a.creationDate = 1230768000;
    a.color = 0x00336699;  // red 0x99, green 0x66, blue 0x33
    a.doneDate = 1234051200;
    a.priority = -1;
    RecordedTask& b = tree.Task(tree.Add("b"));
    b.priority = 10;
    b.color = 0xFF000000;  // the platform's "default" colour: none
    RecordedTask& c = tree.Task(tree.Add("c", 2));
    c.priority = -5;
    tree.Task(tree.Add("d", 2)).priority = 9;
    tree.Task(tree.Add("e", 2)).priority = 8;
    CXmlDocument doc;
    ASSERT_TRUE(ExportAndLoad(tree, doc));
    CXmlElement* pA = doc.Root()->GetItem("node", "node");
    ASSERT_NE(pA, nullptr);
    CXmlElement* pB = pA->GetSibling();
    ASSERT_NE(pB, nullptr);
    CXmlElement* pC = pB->GetItem("node");

    auto Without = [](std::vector<std::string> v, std::initializer_list<const char*> prefixes) {
        std::vector<std::string> kept;
        for (const std::string& s : v) {
            bool bDrop = false;
            for (const char* sz : prefixes)
                bDrop = bDrop || s.rfind(sz, 0) == 0;
            if (!bDrop)
                kept.push_back(s);
        }
        return kept;
    };
    // Milliseconds for CREATED, "#rrggbb" for COLOR; no priority icon for "none", and the done
    // date beside the other dates.
    EXPECT_EQ(Without(ItemNames(pA),
                      {"TaskStatus", "TaskFile", "TaskTime", "TaskPos", "TaskFlag", "TaskCreatedBy", "TaskRisk",
                       "TaskExt", "TaskCost", "nReg", "dwSp", "bRec", "TaskVersion", "TaskID"}),
              (std::vector<std::string>{"TEXT=a", "CREATED=1230768000000", "MODIFIED=0", "COLOR=#996633",
                                        "POSITION=right", "icon button_ok", "TaskColor=3368601.00000000",
                                        "TaskPercentDone=0", "TaskPriority=-1", "TaskDueDate=0", "TaskStartDate=0",
                                        "TaskDoneDate=1234051200", "TaskCreationDate=1230768000"}));
    // Priorities beyond FreeMind's full-1 to full-9 are clamped, and kept exactly beside.
    EXPECT_EQ(Without(ItemNames(pB), {"TEXT", "MODIFIED", "POSITION", "Task", "nReg", "dwSp", "bRec"}),
              (std::vector<std::string>{"icon full-9"}));
    EXPECT_EQ(pB->GetItemValue("attribute", "NAME"), "TaskStatus");
    std::vector<std::string> priorities;
    for (CXmlElement* p = pB->GetItem("node"); p; p = p->GetSibling()) {
        std::string s = p->GetItemValue("icon", "BUILTIN");
        for (const std::string& sItem : ItemNames(p))
            if (sItem.rfind("TaskPriority=", 0) == 0)
                s += " " + sItem;
        priorities.push_back(s);
    }
    EXPECT_EQ(priorities, (std::vector<std::string>{"full-1 TaskPriority=-5", "full-9", "full-8"}));
    ASSERT_NE(pC, nullptr);
    std::vector<std::string> bItems = ItemNames(pB);
    EXPECT_NE(std::find(bItems.begin(), bItems.end(), "TaskPriority=10"), bItems.end());
}

TEST_F(FreeMindExport, LongCommentsStayAnAttributeValue)
{
    CRecordingTaskTree tree;
    TaskHandle h = tree.Add("t");
    tree.Task(h).comments = LongTitle();
    std::string sText = ExportText(tree);
    EXPECT_NE(sText.find(" VALUE=\"" + LongTitle() + "\""), std::string::npos);
    EXPECT_EQ(sText.find("<VALUE"), std::string::npos);
    EXPECT_EQ(sText.find("<TEXT"), std::string::npos);
}

TEST_F(FreeMindExport, NonAsciiBecomesCharacterReferences)
{
    CRecordingTaskTree tree;
    {
        CodePageScope cp(65001);
        tree.ProjectName() = "\xC3\xBC \xE2\x82\xAC \xE3\x81\x99";
        std::string sText = ExportText(tree);
        EXPECT_EQ(AttributeValues(sText, "TEXT"), std::vector<std::string>{"&#252; &#8364; &#12377;"});
    }
    {
        CodePageScope cp(1251);
        tree.ProjectName() = "\xC6";
        EXPECT_EQ(AttributeValues(ExportText(tree), "TEXT"), std::vector<std::string>{"&#1046;"});
    }
}

TEST_F(FreeMindExport, FailsWhenTheFileCannotBeWritten)
{
    CRecordingTaskTree tree;
    tree.Add("t");
    std::string sMissingFolder = m_dir.File("no-such-folder/out.mm");
    EXPECT_FALSE(ExportTo(tree, sMissingFolder));
    EXPECT_FALSE(std::filesystem::exists(sMissingFolder));
    // A folder in the way of the file.
    std::filesystem::create_directory(m_dir.File("taken.mm"));
    EXPECT_FALSE(ExportTo(tree, m_dir.File("taken.mm")));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("taken.mm")));
}

TEST_F(FreeMindExport, FailsWithoutATree)
{
    std::string sPath = m_dir.File("out.mm");
    CFreeMindExporter exporter;
    EXPECT_FALSE(exporter.Export(nullptr, sPath.c_str()));
    EXPECT_FALSE(std::filesystem::exists(sPath));
}

TEST_F(FreeMindExport, ManySiblingsAndDeepNesting)
{
    // Neither walk may take one stack frame per task: 100,000 frames exhaust the stack.
    CRecordingTaskTree tree;
    const int nSiblings = 100000, nDepth = 5000;
    for (int i = 0; i < nSiblings; ++i)
        tree.Add("s");
    TaskHandle hParent = 0;
    for (int i = 0; i < nDepth; ++i)
        hParent = tree.Add("d", hParent);
    std::string sText = ExportText(tree);
    EXPECT_EQ(AttributeValues(sText, "POSITION").size(), static_cast<size_t>(nSiblings + 1));
    EXPECT_EQ(AttributeValues(sText, "TEXT").size(), static_cast<size_t>(1 + nSiblings + nDepth));
}

// xmllint's complaints about a file, one per line; empty when it validates.
std::vector<std::string> SchemaErrors(const std::filesystem::path& xsd, const std::string& sFile)
{
    std::string sCommand = "xmllint --noout --schema '" + xsd.string() + "' '" + sFile + "' 2>&1";
    std::vector<std::string> errors;
    FILE* pPipe = popen(sCommand.c_str(), "r");
    if (!pPipe)
        return {"cannot run xmllint"};
    char szLine[4096];
    while (std::fgets(szLine, sizeof szLine, pPipe)) {
        std::string s = szLine;
        if (s.find(" validates") == std::string::npos)
            errors.push_back(s);
    }
    pclose(pPipe);
    return errors;
}

TEST_F(FreeMindExport, ValidatesAgainstTheFreeMindSchema)
{
    std::filesystem::path xsd = testpaths::CorpusDir() / "mm" / "freemind.xsd";
    if (!std::filesystem::exists(xsd))
        GTEST_SKIP() << "no " << xsd << " (the corpus is beside the project)";
    if (std::system("xmllint --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint missing (Debian package libxml2-utils)";

    CRecordingTaskTree tree;
    BuildReferenceTree(tree);
    tree.Task(2).allocatedTo = {"Ann", "Bob"};
    tree.Task(3).attributes["DEPENDS"] = "1";
    std::string sText = ExportText(tree);
    std::string sPath = m_dir.File("out.mm");

    // FreeMind writes attribute_registry itself, but its schema does not know it.
    for (const std::string& s : SchemaErrors(xsd, sPath)) {
        if (s.find("fails to validate") != std::string::npos)
            continue;
        EXPECT_NE(s.find("attribute_registry"), std::string::npos) << s;
    }
    // Without it, the whole map validates, also the nodes after it that a validator stops at.
    std::string sWithout = std::regex_replace(sText, std::regex("<attribute_registry[^>]*>\r?\n?"), "");
    ASSERT_NE(sWithout, sText);
    std::string sPathWithout = m_dir.File("without-registry.mm");
    testpaths::WriteFile(sPathWithout, sWithout);
    EXPECT_EQ(SchemaErrors(xsd, sPathWithout), std::vector<std::string>{});
}

// Freeplane itself, run headless by the shared tool beside the corpus, reads the people, the
// dependency and the units as the node's attributes. It takes some seconds to start.
TEST_F(FreeMindExport, FreeplaneReadsThePeopleTheDependencyAndTheUnits)
{
    const std::filesystem::path tool = testpaths::CorpusDir().parent_path() / "tools" / "freeplane-check";
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "no " << tool << " (the shared tools are beside the project)";
    if (std::system("command -v freeplane > /dev/null 2>&1 && command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Freeplane missing (Debian packages freeplane, xvfb, xauth)";

    CRecordingTaskTree tree;
    RecordedTask& a = tree.Task(tree.Add("Plan"));
    a.id = 7;
    a.allocatedTo = {"Ann", "Bob"};
    a.timeEstimate = 2.5;
    a.timeEstimateUnits = 'D';
    RecordedTask& b = tree.Task(tree.Add("Build", 1));
    b.attributes["DEPENDS"] = "7";
    b.doneDate = 1234051200;
    const std::string sPath = m_dir.File("people.mm");
    ASSERT_TRUE(ExportTo(tree, sPath));

    std::string sOutput;
    FILE* pPipe = popen(("'" + tool.string() + "' '" + sPath + "' 2>&1").c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    char szLine[4096];
    while (std::fgets(szLine, sizeof szLine, pPipe))
        sOutput += szLine;
    const int nStatus = pclose(pPipe);
    ASSERT_TRUE(WIFEXITED(nStatus)) << sOutput;
    if (WEXITSTATUS(nStatus) == 2 || WEXITSTATUS(nStatus) == 3)
        GTEST_SKIP() << "Freeplane could not be run here:\n" << sOutput;
    ASSERT_EQ(WEXITSTATUS(nStatus), 0) << sOutput;
    EXPECT_NE(sOutput.find("nodes: 3"), std::string::npos) << sOutput;
    for (const char* szLine : {"attr \"TaskAllocatedTo\"=\"Ann\"\n    attr \"TaskAllocatedTo\"=\"Bob\"",
                               "attr \"TaskTimeEstimateUnits\"=\"68\"", "attr \"TaskID\"=\"7\"",
                               "attr \"TaskDependency\"=\"7\"", "icons: button_ok"})
        EXPECT_NE(sOutput.find(szLine), std::string::npos) << szLine << "\n" << sOutput;
}

// An export that fails after pieces of the new file were written (the host failing, the disk
// full, the file-size limit reached) reports failure and leaves the existing file as it was,
// with nothing beside it.
TEST_F(FreeMindExport, AnExportThatFailsMidwayLeavesTheExistingFile)
{
    exportfaults::ExpectFailedExportsLeaveTheExistingFile<CFreeMindExporter>("keep.mm");
}

}  // namespace
