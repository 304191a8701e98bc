// Imported tasks added to a list, in-process: the limits the command line cannot reach easily.
#include <gtest/gtest.h>

#include "HostError.h"
#include "TaskListMerge.h"

namespace {

TEST(TaskListMerge, RefusesIdsBeyond32BitsAndChangesNothing)
{
    CHostTaskTree target, imported;
    ASSERT_TRUE(target.AddTask("last", 0, 4294967294u));
    ASSERT_TRUE(imported.AddTask("fits", 0));
    CMergeResult result = MergeTasks(imported, target);
    ASSERT_EQ(result.added.size(), 1u);
    EXPECT_EQ(result.added[0].nID, 4294967295u);

    ASSERT_TRUE(imported.AddTask("one too many", 0));
    EXPECT_THROW(MergeTasks(imported, target), CHostError);
    EXPECT_EQ(target.TaskCount(), 2u);
}

TEST(TaskListMerge, ReadsADependencyAsAnIdOnlyWhenItIsOne)
{
    struct Case {
        const char* szText;
        bool bId;
        std::uint32_t nID;
    };
    const Case cases[] = {{"7", true, 7},           {" 12\t", true, 12},       {"4294967295", true, 4294967295u},
                          {"4294967296", false, 0}, {"00000000001", false, 0}, {"", false, 0},
                          {"1,2", false, 0},        {"-1", false, 0},          {"abc", false, 0}};
    for (const Case& c : cases) {
        std::uint32_t nID = 0;
        EXPECT_EQ(ParseTaskIDText(c.szText, nID), c.bId) << c.szText;
        if (c.bId) {
            EXPECT_EQ(nID, c.nID) << c.szText;
        }
    }
}

// An imported task with the external id of a task of the list updates it where it stands; its
// imported subtasks join the list's below it, a dependency on it follows to the list's id, and a
// second import of the same id is added rather than updating the same task twice.
TEST(TaskListMerge, UpdatesTheTaskWithTheSameExternalIdInPlace)
{
    CHostTaskTree target, imported;
    ASSERT_TRUE(target.AddTask("Own", 0, 1));
    const TaskHandle hMilk = target.AddTask("Milk", 0, 2);
    target.SetTaskExternalID(hMilk, "m");
    target.SetTaskPosition(hMilk, 7);
    ASSERT_TRUE(target.AddTask("Shop", hMilk, 3));

    const TaskHandle hOat = imported.AddTask("Oat milk", 0, 10);
    imported.SetTaskExternalID(hOat, "m");
    imported.SetTaskComments(hOat, "two litres");
    ASSERT_TRUE(imported.AddTask("Compare prices", hOat, 11));
    const TaskHandle hAgain = imported.AddTask("Milk again", 0, 12);
    imported.SetTaskExternalID(hAgain, "m");
    const TaskHandle hDep = imported.AddTask("After the milk", 0, 13);
    imported.SetTaskDependency(hDep, "10");

    const CMergeResult result = MergeTasks(imported, target);
    ASSERT_EQ(result.updated.size(), 1u);
    EXPECT_EQ(result.updated[0].nID, 2u);
    ASSERT_EQ(result.added.size(), 3u);
    EXPECT_EQ(result.added[0].nID, 4u);  // Compare prices
    EXPECT_TRUE(result.bChanged);

    const CHostTask& milk = *target.Find(hMilk);
    EXPECT_STREQ(target.GetTaskTitle(hMilk), "Oat milk");
    EXPECT_STREQ(target.GetTaskComments(hMilk), "two litres");
    EXPECT_EQ(milk.nID, 2u);
    EXPECT_EQ(milk.nPosition, 7);
    EXPECT_EQ(target.GetFirstTask(0), 1u);
    EXPECT_EQ(target.GetNextTask(1), hMilk);
    const TaskHandle hShop = target.GetFirstTask(hMilk);
    EXPECT_STREQ(target.GetTaskTitle(hShop), "Shop");
    EXPECT_STREQ(target.GetTaskTitle(target.GetNextTask(hShop)), "Compare prices");
    EXPECT_EQ(target.TaskCount(), 6u);
    EXPECT_STREQ(target.GetTaskAttribute(target.TaskCount(), "DEPENDS"), "2");

    // The same again changes nothing.
    CHostTaskTree once;
    const TaskHandle hOnce = once.AddTask("Oat milk", 0, 20);
    once.SetTaskExternalID(hOnce, "m");
    once.SetTaskComments(hOnce, "two litres");
    const CMergeResult same = MergeTasks(once, target);
    EXPECT_EQ(same.updated.size(), 1u);
    EXPECT_FALSE(same.bChanged);
}

}  // namespace
