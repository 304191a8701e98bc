// The host's task tree as the plug-ins see it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "HostTaskTree.h"

namespace {

// {00000000-0000-0000-C000-000000000046}, an interface the tree does not have.
constexpr IID kUnknownIID = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

TEST(HostTaskTree, QueryInterfaceGivesEachExtendedVersionAndRefusesOthers)
{
    CHostTaskTree tree;
    // Calls go through the base interface, as a plug-in holding only an ITaskTree pointer would
    // make them.
    ITaskTree* pTree = &tree;

    // Each out pointer starts as 1, neither null nor a real address, so the checks show that the
    // call itself wrote it.
    void* pEx = reinterpret_cast<void*>(1);
    EXPECT_EQ(pTree->QueryInterface(IID_ITaskTreeEx, &pEx), S_OK);
    // The result travels as void*, which no later cast can adjust, so it must already be the
    // address of the very interface asked for; the static_cast yields that address.
    EXPECT_EQ(pEx, static_cast<ITaskTreeEx*>(&tree));

    void* pEx2 = reinterpret_cast<void*>(1);
    EXPECT_EQ(pTree->QueryInterface(IID_ITaskTreeEx2, &pEx2), S_OK);
    ASSERT_EQ(pEx2, static_cast<ITaskTreeEx2*>(&tree));
    // The pointer works as the interface it was asked for.
    auto* pTasks = static_cast<ITaskTreeEx2*>(pEx2);
    TaskHandle h = pTasks->NewTask("a", 0);
    EXPECT_TRUE(pTasks->AddTaskAllocatedTo(h, "Anna"));
    EXPECT_EQ(pTasks->GetTaskAllocatedToCount(h), 1);

    // Refusal nulls the out pointer, whatever it held.
    void* pOther = reinterpret_cast<void*>(1);
    EXPECT_EQ(pTree->QueryInterface(kUnknownIID, &pOther), E_NOINTERFACE);
    EXPECT_EQ(pOther, nullptr);
    // A null out pointer is reported before the unknown id matters: E_POINTER, not E_NOINTERFACE.
    EXPECT_EQ(pTree->QueryInterface(kUnknownIID, nullptr), E_POINTER);
}

TEST(HostTaskTree, NewTaskAppendsLastChildrenAndWalksInOrder)
{
    CHostTaskTree tree;
    TaskHandle a = tree.NewTask("a", 0);
    TaskHandle b = tree.NewTask("b", 0);
    // The children of a are made after b, so the walk has to follow parent and sibling links
    // rather than the order of creation.
    TaskHandle a1 = tree.NewTask("a1", a);
    TaskHandle a2 = tree.NewTask("a2", a);
    EXPECT_EQ(tree.GetFirstTask(0), a);
    EXPECT_EQ(tree.GetNextTask(a), b);
    EXPECT_EQ(tree.GetNextTask(b), 0u);
    EXPECT_EQ(tree.GetFirstTask(a), a1);
    EXPECT_EQ(tree.GetNextTask(a1), a2);
    // The walk stays among siblings: after the last child it gives 0 and does not climb to b.
    EXPECT_EQ(tree.GetNextTask(a2), 0u);
    EXPECT_EQ(tree.GetFirstTask(b), 0u);
    // A parent that does not exist is a failure, not a top-level task.
    EXPECT_EQ(tree.NewTask("x", 999), 0u);
    TaskHandle hUntitled = tree.NewTask(nullptr, 0);
    ASSERT_NE(hUntitled, 0u);
    EXPECT_STREQ(tree.GetTaskTitle(hUntitled), "");
}

TEST(HostTaskTree, IdsStayUniqueBesideIdsFromAFile)
{
    CHostTaskTree tree;
    TaskHandle a = tree.AddTask("a", 0, 7);
    // A duplicate id is refused with 0 and uses up nothing: the next tasks get 8 and 9, following
    // the highest id, 7. Ids are unique across the tree, so c continues the count although it lies
    // under a.
    EXPECT_EQ(tree.AddTask("dup", 0, 7), 0u);
    TaskHandle b = tree.NewTask("b", 0);
    TaskHandle c = tree.NewTask("c", a);
    EXPECT_EQ(tree.GetTaskID(a), 7u);
    EXPECT_EQ(tree.GetTaskID(b), 8u);
    EXPECT_EQ(tree.GetTaskID(c), 9u);

    // With the top id taken, the lowest free one, whatever order the ids came in.
    CHostTaskTree full;
    full.AddTask("top", 0, 0xFFFFFFFFu);
    full.AddTask("one", 0, 1);
    full.AddTask("four", 0, 4);
    full.AddTask("two", 0, 2);
    // One past the top id would wrap to 0, which is no valid id. With 1, 2, 4 and the top id
    // taken, 3 is the lowest gap; once that is filled, 5 is next.
    EXPECT_EQ(full.GetTaskID(full.NewTask("next", 0)), 3u);
    EXPECT_EQ(full.GetTaskID(full.NewTask("next", 0)), 5u);

    // Many ids, given sparse and out of order, each known and each refused again.
    CHostTaskTree many;
    // 7919 and 100003 share no factor, so the 5000 products leave distinct remainders, and adding
    // 1 keeps the ids off 0. For example, 12 gives 95029 and 13 wraps round to 2945.
    for (std::uint32_t i = 1; i <= 5000; ++i)
        ASSERT_NE(many.AddTask("t", 0, (i * 7919u) % 100003u + 1), 0u) << i;
    for (std::uint32_t i = 1; i <= 5000; ++i) {
        EXPECT_TRUE(many.IsIDInUse((i * 7919u) % 100003u + 1)) << i;
        EXPECT_EQ(many.AddTask("again", 0, (i * 7919u) % 100003u + 1), 0u) << i;
    }
    EXPECT_FALSE(many.IsIDInUse(0));
    EXPECT_EQ(many.TaskCount(), 5000u);
}

TEST(HostTaskTree, ColourAndItsWebText)
{
    CHostTaskTree tree;
    TaskHandle h = tree.NewTask("t", 0);
    EXPECT_EQ(tree.GetTaskColor(h), 0u);
    EXPECT_STREQ(tree.GetTaskAttribute(h, "TEXTWEBCOLOR"), "");

    tree.SetTaskColor(h, 0x00336699);  // red 0x99, green 0x66, blue 0x33
    EXPECT_EQ(tree.GetTaskColor(h), 0x00336699u);
    EXPECT_STREQ(tree.GetTaskAttribute(h, "TEXTWEBCOLOR"), "#996633");
    // Black is a colour too.
    tree.SetTaskColor(h, 0);
    // GetTaskColor answers 0 for black and for no colour alike; only this text tells them apart.
    EXPECT_STREQ(tree.GetTaskAttribute(h, "TEXTWEBCOLOR"), "#000000");
    // A "none" value with the high byte set removes it.
    tree.SetTaskColor(h, 0xFFFFFFFFu);
    EXPECT_STREQ(tree.GetTaskAttribute(h, "TEXTWEBCOLOR"), "");
    EXPECT_EQ(tree.GetTaskColor(h), 0u);

    // The dependency, which the interface has no getter of.
    EXPECT_STREQ(tree.GetTaskAttribute(h, "DEPENDS"), "");
    tree.SetTaskDependency(h, "7");
    EXPECT_STREQ(tree.GetTaskAttribute(h, "DEPENDS"), "7");

    tree.Find(h)->attributes.Set("Supplier", "Müller");
    EXPECT_STREQ(tree.GetTaskAttribute(h, "Supplier"), "Müller");
    // Names match by exact case, and an unknown or null name answers an empty string, never a null
    // pointer.
    EXPECT_STREQ(tree.GetTaskAttribute(h, "supplier"), "");
    EXPECT_STREQ(tree.GetTaskAttribute(h, nullptr), "");
}

TEST(HostTaskTree, SettersKeepValuesWithinWhatTheGettersCanCarry)
{
    CHostTaskTree tree;
    TaskHandle h = tree.NewTask("t", 0);
    int nUnits = -1;

    tree.SetTaskPercentDone(h, 150);
    EXPECT_EQ(tree.GetTaskPercentDone(h, FALSE), 100);
    tree.SetTaskPercentDone(h, -5);
    EXPECT_EQ(tree.GetTaskPercentDone(h, TRUE), 0);

    tree.SetTaskTimeEstimate(h, 2.5, 3);
    EXPECT_FALSE(tree.SetTaskTimeEstimate(h, std::numeric_limits<double>::infinity(), 4));
    // A refused estimate leaves the old one whole: neither the infinite amount nor its unit 4
    // replaces 2.5 and 3.
    EXPECT_EQ(tree.GetTaskTimeEstimate(h, nUnits, FALSE), 2.5);
    EXPECT_EQ(nUnits, 3);
    EXPECT_FALSE(tree.SetTaskCost(h, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(tree.GetTaskCost(h, FALSE), 0);

    // The list stops at 255 people and keeps the earliest, so p254 is the last one held and the 45
    // after it are dropped.
    for (int i = 0; i < 300; ++i)
        tree.AddTaskAllocatedTo(h, ("p" + std::to_string(i)).c_str());
    EXPECT_EQ(tree.GetTaskAllocatedToCount(h), 255);
    EXPECT_STREQ(tree.GetTaskAllocatedTo(h, 254), "p254");
    EXPECT_STREQ(tree.GetTaskAllocatedTo(h, 255), "");
    EXPECT_STREQ(tree.GetTaskAllocatedTo(h, -1), "");
    // Setting replaces the whole list with one name, and an empty name leaves nobody.
    tree.SetTaskAllocatedTo(h, "Solo");
    EXPECT_EQ(tree.GetTaskAllocatedToCount(h), 1);
    tree.SetTaskAllocatedTo(h, "");
    EXPECT_EQ(tree.GetTaskAllocatedToCount(h), 0);

    tree.SetTaskFlag(h, 5);
    // Any nonzero flag reads back as 1, as the recalculation argument 42 below reads back as TRUE.
    EXPECT_EQ(tree.IsTaskFlagged(h), 1);
    tree.SetTaskRecurrence(h, 3, 0xFFFFFFFFu, 7, 42);
    int nRegularity = 0;
    DWORD dw1 = 0, dw2 = 0;
    BOOL bRecalc = FALSE;
    EXPECT_TRUE(tree.GetTaskRecurrence(h, nRegularity, dw1, dw2, bRecalc));
    EXPECT_EQ(nRegularity, 3);
    EXPECT_EQ(dw1, 0xFFFFFFFFu);
    EXPECT_EQ(dw2, 7u);
    EXPECT_EQ(bRecalc, TRUE);
}

TEST(HostTaskTree, UnknownHandlesAnswerEmptyAndChangeNothing)
{
    CHostTaskTree tree;
    tree.NewTask("t", 0);
    // The one task has handle 1, so these are the null handle, the first one past the end and the
    // largest value.
    for (TaskHandle h : {0u, 2u, 0xFFFFFFFFu}) {
        int nUnits = 9;
        EXPECT_STREQ(tree.GetTaskTitle(h), "");
        EXPECT_STREQ(tree.GetTaskComments(h), "");
        EXPECT_STREQ(tree.GetTaskAttribute(h, "TEXTWEBCOLOR"), "");
        EXPECT_STREQ(tree.GetTaskAllocatedTo(h, 0), "");
        EXPECT_EQ(tree.GetTaskID(h), 0u);
        EXPECT_EQ(tree.GetTaskTimeSpent(h, nUnits, FALSE), 0);
        // The unit is written even for an unknown handle, so a caller does not go on with the 9 it
        // passed in.
        EXPECT_EQ(nUnits, 0);
        EXPECT_FALSE(tree.SetTaskComments(h, "x"));
        EXPECT_FALSE(tree.AddTaskAllocatedTo(h, "x"));
        EXPECT_EQ(tree.GetNextTask(h), 0u);
    }
    EXPECT_EQ(tree.TaskCount(), 1u);
}

TEST(HostTaskTree, RefusesTasksDeeperThanTheLimit)
{
    CHostTaskTree tree;
    TaskHandle h = 0;
    for (int i = 0; i < CHostTaskTree::MAX_DEPTH; ++i) {
        h = tree.NewTask("level", h);
        // Stopping here matters: a refused task gives 0, and 0 as the next parent would start
        // again at the top level, hiding the failure.
        ASSERT_NE(h, 0u) << "level " << i + 1;
    }
    // The loop filled exactly MAX_DEPTH levels, the top-level task being the first, so this child
    // would be one level too many.
    EXPECT_EQ(tree.NewTask("too deep", h), 0u);
}

}  // namespace
