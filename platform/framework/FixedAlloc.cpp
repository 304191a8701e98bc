/*
 * Hands out equal-sized chunks from heap blocks and takes them back through a free list whose
 * links lie in the freed chunks themselves. Alloc turns to that list first, then to the untouched
 * rest of the newest block, and only then to the heap. Alloc, the freeing calls and the two
 * counters lock m_mutex, while PushFree and ReleaseBlocks rely on their caller holding it.
 * m_nUsed, the number of chunks handed out, decides when the blocks can go.
 */
#include "FixedAlloc.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TASKCONV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TASKCONV_POOL_ASAN 1
#endif
#endif

#ifdef TASKCONV_POOL_ASAN
#include <sanitizer/asan_interface.h>
// Chunks on the free list are poisoned so that a use after free shows under the sanitizer.
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace platform {

// Lies at the very start of a block's allocation, so its address is also the one ReleaseBlocks
// gives to operator delete.
struct CFixedAlloc::CBlock {
    CBlock* pNext;
};

namespace {
// The block header is padded so that the chunks behind it stay aligned.
constexpr std::size_t kHeaderSize =
    (sizeof(void*) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
}  // namespace

CFixedAlloc::~CFixedAlloc() { FreeAll(); }

void* CFixedAlloc::Alloc()
{
    std::lock_guard<CCriticalSection> lock(m_mutex);
    CNode* pNode = m_pFreeList;
    if (pNode) {
        // The link is read from the chunk itself, so the poison has to come off first.
        POOL_UNPOISON(pNode, m_nAllocSize);
        m_pFreeList = pNode->pNext;
    } else {
        // The newest block's chunks are handed out in address order as they are first asked
        // for, not chained up front: a pass over the whole block would touch all of its memory
        // long before it is used.
        if (m_pFresh == m_pFreshEnd) {
            // Reached only with the free list empty and the newest block used up, so moving
            // m_pFresh strands no chunk. With 32-byte chunks, 4 to a block, nChunkBytes is 128 and
            // the fifth fresh chunk needs another block. If operator new throws, no member has
            // changed yet.
            const std::size_t nChunkBytes = m_nAllocSize * m_nBlockSize;
            auto* pRaw = static_cast<unsigned char*>(::operator new(kHeaderSize + nChunkBytes));
            auto* pBlock = reinterpret_cast<CBlock*>(pRaw);
            pBlock->pNext = m_pBlocks;
            m_pBlocks = pBlock;
            ++m_nBlocks;
            m_pFresh = pRaw + kHeaderSize;
            m_pFreshEnd = m_pFresh + nChunkBytes;
            POOL_POISON(m_pFresh, nChunkBytes);
        }
        pNode = reinterpret_cast<CNode*>(m_pFresh);
        m_pFresh += m_nAllocSize;
        POOL_UNPOISON(pNode, m_nAllocSize);
    }
    ++m_nUsed;
    return pNode;
}

void CFixedAlloc::Free(void* p)
{
    if (!p)
        return;
    std::lock_guard<CCriticalSection> lock(m_mutex);
    PushFree(p);
}

void CFixedAlloc::FreeAndReleaseIfUnused(void* p)
{
    if (!p)
        return;
    std::lock_guard<CCriticalSection> lock(m_mutex);
    if (PushFree(p) == 0)
        ReleaseBlocks();
}

void CFixedAlloc::CBatch::Add(void* p)
{
    if (!p)
        return;
    auto* pNode = static_cast<CNode*>(p);
    // Chunks go in at the head, so the first one added stays the tail: adding A, B, C gives the
    // chain C, B, A.
    pNode->pNext = m_pHead;
    m_pHead = pNode;
    if (!m_pTail)
        m_pTail = pNode;
    ++m_nCount;
}

void CFixedAlloc::FreeAndReleaseIfUnused(CBatch& batch)
{
    if (batch.m_nCount == 0)
        return;
    std::lock_guard<CCriticalSection> lock(m_mutex);
#ifdef TASKCONV_POOL_ASAN
    for (CNode* pNode = batch.m_pHead; pNode;) {
        CNode* pNext = pNode->pNext;
        POOL_POISON(pNode, m_nAllocSize);
        pNode = pNext;
    }
    // The tail is written once more below.
    POOL_UNPOISON(batch.m_pTail, sizeof(CNode));
#endif
    // One link joins the whole chain to the free list; the tail is set because the count is not 0.
    batch.m_pTail->pNext = m_pFreeList;
    POOL_POISON(batch.m_pTail, m_nAllocSize);
    m_pFreeList = batch.m_pHead;
    m_nUsed -= batch.m_nCount;
    // The chunks belong to the pool now; a batch still holding them would link them in twice.
    batch = CBatch();
    if (m_nUsed == 0)
        ReleaseBlocks();
}

std::size_t CFixedAlloc::PushFree(void* p)
{
    auto* pNode = static_cast<CNode*>(p);
    pNode->pNext = m_pFreeList;
    m_pFreeList = pNode;
    // Only after the link is written, as that write would otherwise hit poisoned memory.
    POOL_POISON(pNode, m_nAllocSize);
    return --m_nUsed;
}

void CFixedAlloc::FreeAll()
{
    std::lock_guard<CCriticalSection> lock(m_mutex);
    ReleaseBlocks();
}

bool CFixedAlloc::FreeAllIfUnused()
{
    std::lock_guard<CCriticalSection> lock(m_mutex);
    // A pool that holds no blocks also answers false, since nothing is released.
    if (m_nUsed != 0 || !m_pBlocks)
        return false;
    ReleaseBlocks();
    return true;
}

void CFixedAlloc::ReleaseBlocks()
{
    CBlock* pBlock = m_pBlocks;
    while (pBlock) {
        CBlock* pNext = pBlock->pNext;
        // The heap may reuse this memory, so no poison may stay on it.
        POOL_UNPOISON(pBlock, kHeaderSize + m_nAllocSize * m_nBlockSize);
        ::operator delete(pBlock);
        pBlock = pNext;
    }
    // The free list and the fresh range pointed into the deleted blocks; with everything cleared,
    // the next Alloc starts over with a new block.
    m_pBlocks = nullptr;
    m_pFreeList = nullptr;
    m_pFresh = nullptr;
    m_pFreshEnd = nullptr;
    m_nBlocks = 0;
    m_nUsed = 0;
}

std::size_t CFixedAlloc::GetBlockCount() const
{
    std::lock_guard<CCriticalSection> lock(m_mutex);
    return m_nBlocks;
}

std::size_t CFixedAlloc::GetUsedCount() const
{
    std::lock_guard<CCriticalSection> lock(m_mutex);
    return m_nUsed;
}

}  // namespace platform
