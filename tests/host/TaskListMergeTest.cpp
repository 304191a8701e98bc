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

}  // namespace
