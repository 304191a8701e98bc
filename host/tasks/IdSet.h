// A set of task ids, which are never 0: open addressing in one array, so that a tree of many
// tasks costs no allocation per id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CIdSet {
public:
    // False when nID was in the set already.
    bool Insert(std::uint32_t nID)
    {
        if (2 * (m_nCount + 1) > m_slots.size())
            Grow();
        std::size_t i = Slot(nID);
        while (m_slots[i] != 0) {
            if (m_slots[i] == nID)
                return false;
            i = (i + 1) & (m_slots.size() - 1);
        }
        m_slots[i] = nID;
        ++m_nCount;
        return true;
    }
    bool Contains(std::uint32_t nID) const
    {
        if (m_nCount == 0 || nID == 0)
            return false;
        for (std::size_t i = Slot(nID); m_slots[i] != 0; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == nID)
                return true;
        }
        return false;
    }
    std::size_t size() const { return m_nCount; }
    bool empty() const { return m_nCount == 0; }
    void clear()
    {
        std::vector<std::uint32_t>().swap(m_slots);
        m_nCount = 0;
    }
    // The ids in no particular order.
    std::vector<std::uint32_t> Ids() const
    {
        std::vector<std::uint32_t> ids;
        ids.reserve(m_nCount);
        for (std::uint32_t nID : m_slots) {
            if (nID != 0)
                ids.push_back(nID);
        }
        return ids;
    }

private:
    std::size_t Slot(std::uint32_t nID) const
    {
        // Fibonacci hashing: ids that follow each other spread over the table.
        return static_cast<std::size_t>((std::uint64_t{nID} * 0x9E3779B97F4A7C15u) >> m_nShift);
    }
    void Grow()
    {
        std::vector<std::uint32_t> old;
        old.swap(m_slots);
        std::size_t nSize = old.empty() ? 16 : 2 * old.size();
        m_slots.assign(nSize, 0);
        m_nShift = 64;
        for (std::size_t n = nSize; n > 1; n >>= 1)
            --m_nShift;
        m_nCount = 0;
        for (std::uint32_t nID : old) {
            if (nID != 0)
                Insert(nID);
        }
    }

    std::vector<std::uint32_t> m_slots;  // 0 marks a free slot; the size is a power of two
    std::size_t m_nCount = 0;
    unsigned m_nShift = 64;
};
