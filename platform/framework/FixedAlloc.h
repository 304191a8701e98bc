// A pool of fixed-size chunks carved from blocks of a set number of chunks, in the manner of the
// framework's fixed-block allocator: freed chunks go onto a free list and are handed out again;
// blocks are given back only by FreeAll, FreeAllIfUnused or the destructor.
#pragma once

#include <cstddef>
#include <mutex>

#include "CriticalSection.h"

namespace platform {

class CFixedAlloc {
public:
    // Chunks of nAllocSize bytes (at least a pointer), nBlockSize chunks per block. Allocates
    // nothing yet, so a pool at namespace scope is ready before any code runs.
    constexpr CFixedAlloc(std::size_t nAllocSize, std::size_t nBlockSize)
        : m_nAllocSize(nAllocSize < sizeof(void*) ? sizeof(void*) : RoundUp(nAllocSize)),
          m_nBlockSize(nBlockSize < 1 ? 1 : nBlockSize)
    {}
    ~CFixedAlloc();

    CFixedAlloc(const CFixedAlloc&) = delete;
    CFixedAlloc& operator=(const CFixedAlloc&) = delete;

    std::size_t GetAllocSize() const { return m_nAllocSize; }
    std::size_t GetBlockSize() const { return m_nBlockSize; }

    // One chunk: a freed one, else the next of the newest block, else one of a new block.
    // Throws std::bad_alloc.
    void* Alloc();
    // Puts the chunk back on the free list (null is ignored).
    void Free(void* p);
    // Releases every block; every chunk handed out is invalid afterwards.
    void FreeAll();
    // Releases every block when no chunk is handed out, in one step with the check so that no
    // other thread can take a chunk in between; TRUE when it released.
    bool FreeAllIfUnused();
    // Free, then FreeAllIfUnused, under one lock.
    void FreeAndReleaseIfUnused(void* p);

    struct CNode;
    // Chunks gathered to be freed together, for a teardown of many: a chunk is linked in
    // through its own memory, so it must not be used once added.
    class CBatch {
    public:
        void Add(void* p);
        std::size_t GetCount() const { return m_nCount; }

    private:
        friend class CFixedAlloc;
        CNode* m_pHead = nullptr;
        CNode* m_pTail = nullptr;
        std::size_t m_nCount = 0;
    };
    // Frees every chunk of the batch (which is empty afterwards), then releases the blocks
    // when no chunk is handed out, under one lock.
    void FreeAndReleaseIfUnused(CBatch& batch);

    // Blocks held and chunks handed out and not freed, for tests.
    std::size_t GetBlockCount() const;
    std::size_t GetUsedCount() const;

private:
    static constexpr std::size_t RoundUp(std::size_t n)
    {
        return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    }

    // FreeAll with the lock held.
    void ReleaseBlocks();
    // Puts a block back on the free list (the lock held); returns the blocks still in use.
    std::size_t PushFree(void* p);

    struct CBlock;

    std::size_t m_nAllocSize;
    std::size_t m_nBlockSize;
    CBlock* m_pBlocks = nullptr;
    CNode* m_pFreeList = nullptr;
    // The chunks of the newest block not handed out yet (behind the free list's).
    unsigned char* m_pFresh = nullptr;
    unsigned char* m_pFreshEnd = nullptr;
    std::size_t m_nBlocks = 0;
    std::size_t m_nUsed = 0;
    // The system's critical section, as the framework's pool takes.
    mutable CCriticalSection m_mutex;
};

struct CFixedAlloc::CNode {
    CNode* pNext;
};

}  // namespace platform
