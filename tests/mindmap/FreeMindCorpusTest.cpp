// Maps written by FreeMind and Freeplane, imported with what they really hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "MindMapFixtures.h"

using namespace mmtest;

namespace {

// One node of a corpus map as a reader of the map sees it.
struct ExpectedTask {
    // Matched exactly, line breaks and double spaces included. If several tasks share the title,
    // the first in AllTasks order is the one checked.
    const char* szTitle;
    // The title of the parent task; null: not checked.
    const char* szParent = nullptr;
    // Left out, the comments are not checked. An empty string is a real expectation: the task must
    // have no comment text.
    std::optional<std::string> comments = std::nullopt;
    // 0 means not checked, so a row cannot demand that a task has no priority; the counts in
    // CorpusMap cover that.
    int nPriority = 0;
    // Unlike the other fields, this one is checked even at 0, which demands a task that is not
    // done.
    time32_t tDone = 0;
    // Checked together with tModified as soon as either is nonzero, so a row that gives one must
    // give both.
    time32_t tCreated = 0;
    time32_t tModified = 0;
    // Red is in the lowest byte: 0x009966 is red 0x66, green 0x99, blue 0x00. 0 means not checked.
    COLORREF color = 0;
};

// Pairs totals over a whole map with a few sample tasks, so that a lost or doubled node shows even
// when no sample names it.
struct CorpusMap {
    const char* szFile;
    // Set while the map is imported; the expected texts below are bytes in this code page, such as
    // UTF-8 for 65001.
    unsigned nCodePage;
    std::string sProject;
    // The root node is not counted, since its text becomes the project name: standard-1.6.mm has a
    // name and 0 tasks.
    size_t nTasks;
    // Tasks with comments, done tasks and tasks with a colour.
    size_t nWithComments, nDone, nColoured;
    // Tasks per priority 1 to 7.
    std::map<int, size_t> priorities;
    std::vector<ExpectedTask> tasks;
};

// Rows are filled by position, so the order of the fields in both structs matters. Trailing fields
// left out keep their defaults: {"Attributes"} only demands that such a task exists and is not
// done.
const CorpusMap kMaps[] = {
    {"testmap.mm",
     1252,
     "Testmap\nfor automated Tests",
     9,
     1,
     0,
     0,
     {},
     {{"Notetest", nullptr,
       "This linebreak:\nis a bold: note. italic part underlined part and bold italic: bolditalic\n"
       "a\nb\nc\n1\n2\n3",
       0, 0, 1160462669, 1161587103},
      {"This is a node", nullptr, "", 0, 0, 1160462699, 1160462702},
      {"with a linbreak \n subnode", "This is a node"},
      {"and another subnode", "This is a node"},
      {"fold3", "and some folded subnodes", "", 0, 0, 1160462722, 1160462723},
      {"Attributes"}}},
    {"RichtextTests.mm",
     1252,
     "Notes and rich-text nodes",
     6,
     0,
     0,
     0,
     {},
     {{"Here are some nested lists. One can not generate it using the SimpleHTML reich-text editor, but "
       "using the HTML-Code-View.\n"
       "This is a first unnumbered list item in a rich-tex-node\n"
       "This is a second unnumbered list item in a rich-tex-node\n"
       "This is a first nested numbered list item in a rich-tex-node\n"
       "This is a second nested numbered list item in a rich-tex-node\n"
       "This is a thid nested numbered list item in a rich-tex-node\n"
       "This is a third unnumbered list item in a rich-tex-node\n"
       "This is another nested numbered list item, but the ol-element is contained directly into the "
       "ul-list. This violates the XHTML-standard, though.\n"
       "This is a forth unnumbered list item in a rich-tex-node",
       nullptr, "", 0, 0, 1360938533, 1369945634},
      {"Now this is a rich-text node\ncontaining some paragraphs and\nsome character-level styles."},
      {"This is a normal node, just to have some seperating node between the rich-text-nodes."},
      {"Now this is a\nhand-crafted, rich-text node\ncontaining some paragraphs and\nsome character-level "
       "styles.\nIt does not conform to the XHTML standard.",
       "Non-Conformant XHTML in richt-text nodes"},
      {"Another rich-text node containing different\nnon-conformant XHTML code.",
       "Non-Conformant XHTML in richt-text nodes"}}},
    {"standard-1.6.mm", 1252, "new_mindmap", 0, 0, 0, 0, {}, {}},
    {"Bugs.mm",
     1252,
     "0.9.0 Bugs",
     101,
     0,
     0,
     0,
     {{2, 1}, {3, 4}, {4, 2}, {5, 88}, {6, 2}, {7, 3}},
     {{"Bugs", nullptr, "", 0, 0, 1210593848, 1210656849},
      // The file holds the apostrophe escaped twice; FreeMind shows it so as well.
      {"FreeMind beta9 doesn&#039;t start", "Bugs", "", 5, 0, 1210593851, 1210593851},
      {"No notification when &#039;saving&#039; read-only files", "Bugs", "", 7}}},
    {"freemind.mm",
     1252,
     "FreeMind\n- free mind mapping software -",
     481,
     17,
     3,
     194,
     {},
     {{"Node may have notes", nullptr,
       "This is a note attached to the node. Use the \"View\" menu to display them   at the bottom. Notes "
       "may be hidden completely as they reduce the space   available for mind maps. But for long text "
       "this is the best way to keep  the mind map clean but to attach the text. ",
       0, 0, 1225909094, 1225909188},
      {"You can have icons in a node", nullptr, "", 0, 1124560950, 1124560950, 1124560950, 0x009966},
      {"It can have the same icon more than once.", nullptr, "", 0, 1225954360, 1225954347, 1225954360}}},
    {"freemind_ja.mm",
     65001,
     "FreeMind\n- \xE3\x83\x95\xE3\x83\xAA\xE3\x83\xBC\xE3\x81\xAE\xE3\x83\x9E\xE3\x82\xA4"
     "\xE3\x83\xB3\xE3\x83\x89\xE3\x83\x9E\xE3\x83\x83\xE3\x83\x97\xE4\xBD\x9C\xE6\x88\x90"
     "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88  -",
     496,
     40,
     3,
     166,
     {},
     {{"FreeMind\n\xE3\x83\x9B\xE3\x83\xBC\xE3\x83\xA0\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8", nullptr, "", 0, 0,
       1124560950, 1286966621},
      {"FreeMind\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8",
       "FreeMind\n\xE3\x83\x9B\xE3\x83\xBC\xE3\x83\xA0\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8"}}},
    {"freeplaneFunctions.mm",
     1252,
     "Freeplane 1.2\nFunctions",
     74,
     36,
     1,
     1,
     {},
     {{"In node core", nullptr, "See\nHelp > Tutorial Basic map", 0, 0, 1319792091, 1329860019},
      {"Text  with in-line hyperlink(s), and:", "In node core", "See\nHelp > Tutorial Edit > Node core text "},
      {"Icons", "In node core", "See\nHelp > Tutorial Icons ", 0, 1323786415, 1288542843, 1323786415},
      {"Node color", nullptr, "", 0, 0, 1288536652, 1320005085, 0x6600FF}}},
    {"freeplaneTutorial.mm",
     1252,
     "Tutorial\nFreeplane 1.7",
     1515,
     0,
     4,
     4,
     {{1, 3}, {2, 2}, {3, 2}},
     {{"Introduction", nullptr, "", 0, 0, 1314121556, 1541847561},
      {"Numbers could indicate a list or steps in a process.", nullptr, "", 1},
      {"Red", "Define the color of the text in the node core", "", 0, 0, 1490481499, 1490481522, 0x3300FF}}},
};

// Returns a pointer to the tree's own record, to be used only while the tree lives, or null when
// no title matches. A task whose title is null never matches, not even an empty sTitle.
const RecordedTask* FindTask(const CRecordingTaskTree& tree, const std::string& sTitle)
{
    for (TaskHandle h : tree.AllTasks())
        if (tree.Task(h).title == sTitle)
            return &tree.Task(h);
    return nullptr;
}

// Checks the totals of each map first, then its sample tasks. A failed ASSERT ends the whole test,
// so the maps after it are not tried; a failed EXPECT lets the rest run.
TEST(FreeMindCorpus, ImportsWhatEachMapHolds)
{
    std::filesystem::path dir = testpaths::CorpusDir() / "mm";
    // Only the folder is looked for: without it the test is skipped, but a folder that lacks one
    // of the maps does not skip anything.
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    for (const CorpusMap& m : kMaps) {
        // Names the map in every failure of this round, as the checks below are the same for all
        // maps.
        SCOPED_TRACE(m.szFile);
        // Has to stand before the import, because the code page decides which bytes the imported
        // texts hold.
        CodePageScope cp(m.nCodePage);
        // A new tree for each map keeps the totals apart. The 1 makes it a host without the second
        // version of the tree.
        CRecordingTaskTree tree(1);
        ASSERT_TRUE(ImportFrom((dir / m.szFile).string(), tree));
        EXPECT_EQ(tree.ProjectName(), m.sProject);
        EXPECT_EQ(tree.AllTasks().size(), m.nTasks);

        size_t nWithComments = 0, nDone = 0, nColoured = 0;
        std::map<int, size_t> priorities;
        for (TaskHandle h : tree.AllTasks()) {
            const RecordedTask& t = tree.Task(h);
            nWithComments += !t.comments->empty();
            // The whole condition is evaluated before the addition, so a task with both a done
            // date and 100 percent counts once.
            nDone += t.doneDate != 0 || t.percentDone == 100;
            // Black is also 0, so it cannot be told from no colour here.
            nColoured += t.color != 0;
            // Tasks without a priority stay out of the map. In Bugs.mm the counts add up to 100 of
            // 101 tasks, which leaves one without.
            if (t.priority)
                ++priorities[t.priority];
            // No node of these maps holds our attributes.
            EXPECT_EQ(*t.status, "");
            EXPECT_EQ(t.cost, 0);
        }
        EXPECT_EQ(nWithComments, m.nWithComments);
        EXPECT_EQ(nDone, m.nDone);
        EXPECT_EQ(nColoured, m.nColoured);
        // Compares keys as well as counts: an empty expected map demands that no task has a
        // priority, and an unexpected value such as 8 fails.
        EXPECT_EQ(priorities, m.priorities);

        for (const ExpectedTask& e : m.tasks) {
            const RecordedTask* t = FindTask(tree, e.szTitle);
            ASSERT_NE(t, nullptr) << e.szTitle;
            if (e.szParent) {
                const RecordedTask* pParent = FindTask(tree, e.szParent);
                ASSERT_NE(pParent, nullptr) << e.szParent;
                // Compares handles rather than titles, so a parent that merely has the same title
                // as the expected one does not pass.
                EXPECT_EQ(t->hParent, pParent->hTask) << e.szTitle;
            }
            if (e.comments) {
                // A null comment differs from an empty one here, so expecting "" fails if the
                // import left no text at all.
                EXPECT_EQ(t->comments, *e.comments) << e.szTitle;
            }
            if (e.tCreated || e.tModified) {
                EXPECT_EQ(t->creationDate, e.tCreated) << e.szTitle;
                EXPECT_EQ(t->lastModified, e.tModified) << e.szTitle;
            }
            if (e.nPriority) {
                EXPECT_EQ(t->priority, e.nPriority) << e.szTitle;
            }
            EXPECT_EQ(t->doneDate, e.tDone) << e.szTitle;
            // Ties the percentage to the date: "Icons" with tDone 1323786415 must be at 100, and a
            // row without tDone at exactly 0.
            EXPECT_EQ(t->percentDone, e.tDone ? 100 : 0) << e.szTitle;
            if (e.color) {
                EXPECT_EQ(t->color, e.color) << e.szTitle;
            }
        }
    }
}

TEST(FreeMindCorpus, JapaneseMapUnderAWesternCodePage)
{
    // Characters the code page cannot hold become '?'; the import still succeeds with every node.
    std::filesystem::path file = testpaths::CorpusDir() / "mm" / "freemind_ja.mm";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no " << file;
    // The same file as in the table above, which reads it under 65001; only the code page differs.
    CodePageScope cp(1252);
    CRecordingTaskTree tree(1);
    ASSERT_TRUE(ImportFrom(file.string(), tree));
    // The same number as under 65001: no node is dropped for text that cannot be converted.
    EXPECT_EQ(tree.AllTasks().size(), 496u);
    // One '?' stands for each character, not each byte: the 16 Japanese characters take 48 bytes
    // in UTF-8 and give 16 marks. The ASCII text and the line break stay.
    EXPECT_EQ(tree.ProjectName(), "FreeMind\n- ????????????????  -");
}

}  // namespace
