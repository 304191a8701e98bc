// The import's table of task ids: every id keeps its own entry wherever it is stored, while the
// dense part grows under it and takes over ids the map held.
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "GanttTaskIds.h"

TEST(GanttTaskIds, EveryIdKeepsItsEntryAsTheTableGrows)
{
    CGanttTaskIds ids;
    EXPECT_EQ(ids.Find(0), nullptr);
    // Far beyond the dense part at first; the many small ids asked for next bring it there.
    const std::vector<int> early = {INT_MIN, -1, 0, 5, 70000, 300000, INT_MAX};
    for (int nID : early)
        ids.At(nID).hTask = static_cast<TaskHandle>(nID) ^ 0x5A5A5A5Au;
    ids.At(70000).bHasPredecessor = true;
    for (int nID = 1; nID < 200000; ++nID) {
        if (nID != 5 && nID != 70000)
            ids.At(nID).hTask = static_cast<TaskHandle>(nID);
    }
    for (int nID : early) {
        const CGanttTaskIds::CEntry* pEntry = ids.Find(nID);
        ASSERT_NE(pEntry, nullptr) << nID;
        EXPECT_EQ(pEntry->hTask, static_cast<TaskHandle>(nID) ^ 0x5A5A5A5Au) << nID;
        EXPECT_EQ(pEntry->bHasPredecessor, nID == 70000) << nID;
    }
    EXPECT_EQ(ids.Find(123456)->hTask, 123456u);
    // A later task of one id replaces the earlier.
    ids.At(70000).hTask = 9;
    EXPECT_EQ(ids.Find(70000)->hTask, 9u);
    EXPECT_TRUE(ids.Find(70000)->bHasPredecessor);
    const CGanttTaskIds::CEntry* pNever = ids.Find(-2);
    EXPECT_TRUE(!pNever || (!pNever->hTask && !pNever->bHasPredecessor));

    ids.Clear();
    for (int nID : {INT_MIN, 0, 5, 70000, INT_MAX})
        EXPECT_EQ(ids.Find(nID), nullptr) << nID;
}
