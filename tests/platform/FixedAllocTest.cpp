// The fixed-size allocator under the XML element pool.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "FixedAlloc.h"

namespace {

TEST(FixedAllocTest, BlocksAndFreeList)
{
    platform::CFixedAlloc pool(24, 4);
    EXPECT_EQ(pool.GetBlockSize(), 4u);
    std::vector<void*> chunks;
    for (int i = 0; i < 5; ++i)
        chunks.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetUsedCount(), 5u);
    // Chunks of one block are adjacent.
    EXPECT_EQ(static_cast<char*>(chunks[1]) - static_cast<char*>(chunks[0]),
              static_cast<std::ptrdiff_t>(pool.GetAllocSize()));
    // A freed chunk is the next one handed out.
    pool.Free(chunks[2]);
    EXPECT_EQ(pool.Alloc(), chunks[2]);
    for (void* p : chunks)
        pool.Free(p);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    pool.FreeAll();
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    // Nothing of the blocks given back is handed out again: a new one is made.
    void* pAfter = pool.Alloc();
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    pool.Free(pAfter);
}

TEST(FixedAllocTest, FreeAllIfUnusedKeepsBlocksInUse)
{
    platform::CFixedAlloc pool(24, 4);
    EXPECT_FALSE(pool.FreeAllIfUnused());  // nothing to give back
    void* p1 = pool.Alloc();
    void* p2 = pool.Alloc();
    pool.Free(p1);
    EXPECT_FALSE(pool.FreeAllIfUnused());
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.Alloc(), p1);  // the free list survived the refusal
    pool.Free(p1);
    pool.Free(p2);
    EXPECT_TRUE(pool.FreeAllIfUnused());
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    // Usable again afterwards.
    void* p3 = pool.Alloc();
    EXPECT_NE(p3, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    void* p4 = pool.Alloc();
    pool.FreeAndReleaseIfUnused(p3);
    EXPECT_EQ(pool.GetBlockCount(), 1u);  // p4 still in use
    EXPECT_EQ(pool.Alloc(), p3);
    pool.FreeAndReleaseIfUnused(p3);
    pool.FreeAndReleaseIfUnused(p4);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
}

TEST(FixedAllocTest, ABatchIsFreedInOneStep)
{
    platform::CFixedAlloc pool(24, 4);
    std::vector<void*> chunks;
    for (int i = 0; i < 6; ++i)
        chunks.push_back(pool.Alloc());
    platform::CFixedAlloc::CBatch batch;
    pool.FreeAndReleaseIfUnused(batch);  // an empty batch changes nothing
    for (int i = 0; i < 5; ++i)
        batch.Add(chunks[i]);
    EXPECT_EQ(batch.GetCount(), 5u);
    pool.FreeAndReleaseIfUnused(batch);
    EXPECT_EQ(batch.GetCount(), 0u);
    // One chunk still in use keeps the blocks; the freed ones are handed out again.
    EXPECT_EQ(pool.GetUsedCount(), 1u);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    std::vector<void*> again;
    for (int i = 0; i < 5; ++i)
        again.push_back(pool.Alloc());
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    for (void* p : again)
        batch.Add(p);
    batch.Add(chunks[5]);
    pool.FreeAndReleaseIfUnused(batch);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
}

}  // namespace
