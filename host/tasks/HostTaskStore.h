// The tasks of a tree by index, in blocks of a fixed number: a task never moves once it is made,
// and there is no allocation per task nor any room kept between tasks.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "HostTask.h"

class CHostTaskStore {
public:
    CHostTaskStore() = default;
    CHostTaskStore(const CHostTaskStore&) = delete;
    CHostTaskStore& operator=(const CHostTaskStore&) = delete;
    ~CHostTaskStore() { clear(); }

    std::size_t size() const noexcept { return m_nSize; }
    CHostTask& operator[](std::size_t i) noexcept { return m_blocks[i >> kBlockBits][i & kBlockMask]; }
    const CHostTask& operator[](std::size_t i) const noexcept { return m_blocks[i >> kBlockBits][i & kBlockMask]; }

    // A new default task at the end.
    CHostTask& emplace_back()
    {
        if ((m_nSize >> kBlockBits) == m_blocks.size()) {
            std::allocator<CHostTask> alloc;
            CHostTask* pBlock = alloc.allocate(kBlockSize);
            try {
                m_blocks.push_back(pBlock);
            } catch (...) {
                alloc.deallocate(pBlock, kBlockSize);
                throw;
            }
        }
        CHostTask* pTask = ::new (&m_blocks[m_nSize >> kBlockBits][m_nSize & kBlockMask]) CHostTask();
        ++m_nSize;
        return *pTask;
    }
    // Takes back the last task.
    void pop_back() noexcept
    {
        --m_nSize;
        (*this)[m_nSize].~CHostTask();
    }
    // No tasks, and no blocks kept.
    void clear() noexcept
    {
        while (m_nSize > 0)
            pop_back();
        std::allocator<CHostTask> alloc;
        for (CHostTask* pBlock : m_blocks)
            alloc.deallocate(pBlock, kBlockSize);
        std::vector<CHostTask*>().swap(m_blocks);
    }

private:
    static constexpr unsigned kBlockBits = 8;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
    static constexpr std::size_t kBlockMask = kBlockSize - 1;

    std::vector<CHostTask*> m_blocks;
    std::size_t m_nSize = 0;
};
