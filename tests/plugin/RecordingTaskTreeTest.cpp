// The recording tree that the converter tests rely on.
#include <gtest/gtest.h>

#include "RecordingTaskTree.h"

namespace {

TEST(RecordingTaskTree, QueryInterfaceGivesEachLevelAndNullsTheOutPointer)
{
    struct Case {
        int nLevel;
        bool bEx;
        bool bEx2;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    const IID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const Case& c : cases) {
        CRecordingTaskTree tree(c.nLevel);
        void* p = &tree;
        tree.QueryInterface(IID_ITaskTreeEx, &p);
        EXPECT_EQ(p != nullptr, c.bEx) << c.nLevel;
        p = &tree;
        tree.QueryInterface(IID_ITaskTreeEx2, &p);
        EXPECT_EQ(p != nullptr, c.bEx2) << c.nLevel;
        p = &tree;
        EXPECT_EQ(tree.QueryInterface(unknown, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
}

TEST(RecordingTaskTree, LogsEachSetterCallAsOneLine)
{
    CRecordingTaskTree tree;
    TaskHandle h = tree.NewTask("Plan \"A\"", 0);
    tree.SetTaskDueDate(h, 1233964800);
    tree.SetTaskCost(h, 2.5);
    tree.SetTaskComments(h, "a\nb");
    tree.FailNewTaskAfter(1);
    EXPECT_EQ(tree.NewTask("B", h), 0u);
    EXPECT_EQ(tree.LogText(), "NewTask(\"Plan \\\"A\\\"\", 0) -> 1\n"
                              "SetTaskDueDate(1, 1233964800)\n"
                              "SetTaskCost(1, 2.5)\n"
                              "SetTaskComments(1, \"a\\nb\")\n"
                              "NewTask(\"B\", 1) -> 0\n");
}

TEST(RecordingTaskTree, WalksChildrenAndSiblingsInOrder)
{
    CRecordingTaskTree tree;
    TaskHandle a = tree.Add("a");
    TaskHandle b = tree.Add("b");
    TaskHandle a1 = tree.Add("a1", a);
    TaskHandle a2 = tree.Add("a2", a);
    EXPECT_EQ(tree.GetFirstTask(0), a);
    EXPECT_EQ(tree.GetNextTask(a), b);
    EXPECT_EQ(tree.GetNextTask(b), 0u);
    EXPECT_EQ(tree.GetFirstTask(a), a1);
    EXPECT_EQ(tree.GetNextTask(a1), a2);
    EXPECT_EQ(tree.GetFirstTask(b), 0u);
    tree.Task(a).comments.reset();
    EXPECT_EQ(tree.GetTaskComments(a), nullptr);
}

}  // namespace
