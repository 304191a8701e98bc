// A set of task ids, which are never 0, without an allocation per id: the ids a tree or a file
// gives are mostly 1 to the number of tasks, kept as bits (100,000 ids in 12.5 KB, where each
// look-up stays in the processor's caches); an id far above the rest goes to a table of open
// addressing instead.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class CIdSet {
public:
    // False when nID was in the set already.
    bool Insert(std::uint32_t nID)
    {
        if (nID < m_nBitsEnd || FitsBits(nID)) {
            if (nID >= m_nBitsEnd)
                GrowBits(nID);
            std::uint64_t& nWord = m_bits[nID >> 6];
            const std::uint64_t nBit = std::uint64_t{1} << (nID & 63);
            // An id taken in the table before the bits reached it stays there.
            if ((nWord & nBit) != 0 || (m_nInTable != 0 && TableContains(nID)))
                return false;
            nWord |= nBit;
            ++m_nCount;
            return true;
        }
        if (!TableInsert(nID))
            return false;
        ++m_nCount;
        return true;
    }
    bool Contains(std::uint32_t nID) const
    {
        if (nID == 0)
            return false;
        if (nID < m_nBitsEnd && ((m_bits[nID >> 6] >> (nID & 63)) & 1) != 0)
            return true;
        return m_nInTable != 0 && TableContains(nID);
    }
    std::size_t size() const { return m_nCount; }
    bool empty() const { return m_nCount == 0; }
    void clear()
    {
        std::vector<std::uint64_t>().swap(m_bits);
        std::vector<std::uint32_t>().swap(m_slots);
        m_nBitsEnd = 0;
        m_nCount = 0;
        m_nInTable = 0;
    }
    // The ids in no particular order.
    std::vector<std::uint32_t> Ids() const
    {
        std::vector<std::uint32_t> ids;
        ids.reserve(m_nCount);
        for (std::size_t i = 0; i < m_bits.size(); ++i)
            for (std::uint64_t nWord = m_bits[i]; nWord != 0; nWord &= nWord - 1)
                ids.push_back(static_cast<std::uint32_t>(i * 64 + static_cast<unsigned>(std::countr_zero(nWord))));
        for (std::uint32_t nID : m_slots) {
            if (nID != 0)
                ids.push_back(nID);
        }
        return ids;
    }

private:
    // The bits may reach an id while they take no more than 64 per id in the set, besides a
    // first 8 KB: as much as the table takes at its fullest.
    bool FitsBits(std::uint32_t nID) const
    {
        return nID != 0 && std::uint64_t{nID} < 64 * (std::uint64_t{m_nCount} + 1) + kFreeBits;
    }
    void GrowBits(std::uint32_t nID)
    {
        const std::size_t nNeeded = (nID >> 6) + 1;
        const std::size_t nLimit = static_cast<std::size_t>((64 * (std::uint64_t{m_nCount} + 1) + kFreeBits) >> 6);
        m_bits.resize(std::max(nNeeded, std::min(2 * m_bits.size(), nLimit)), 0);
        m_nBitsEnd = std::uint64_t{m_bits.size()} * 64;
    }

    bool TableInsert(std::uint32_t nID)
    {
        if (2 * (m_nInTable + 1) > m_slots.size())
            TableGrow();
        std::size_t i = Slot(nID);
        while (m_slots[i] != 0) {
            if (m_slots[i] == nID)
                return false;
            i = (i + 1) & (m_slots.size() - 1);
        }
        m_slots[i] = nID;
        ++m_nInTable;
        return true;
    }
    bool TableContains(std::uint32_t nID) const
    {
        for (std::size_t i = Slot(nID); m_slots[i] != 0; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == nID)
                return true;
        }
        return false;
    }
    std::size_t Slot(std::uint32_t nID) const
    {
        // Fibonacci hashing: ids that follow each other spread over the table.
        return static_cast<std::size_t>((std::uint64_t{nID} * 0x9E3779B97F4A7C15u) >> m_nShift);
    }
    void TableGrow()
    {
        std::vector<std::uint32_t> old;
        old.swap(m_slots);
        std::size_t nSize = old.empty() ? 16 : 2 * old.size();
        m_slots.assign(nSize, 0);
        m_nShift = 64;
        for (std::size_t n = nSize; n > 1; n >>= 1)
            --m_nShift;
        m_nInTable = 0;
        for (std::uint32_t nID : old) {
            if (nID != 0)
                TableInsert(nID);
        }
    }

    static constexpr std::uint64_t kFreeBits = std::uint64_t{1} << 16;

    std::vector<std::uint64_t> m_bits;   // bit i of word w: id 64 * w + i
    std::uint64_t m_nBitsEnd = 0;        // the first id past the bits
    std::vector<std::uint32_t> m_slots;  // 0 marks a free slot; the size is a power of two
    std::size_t m_nInTable = 0;
    std::size_t m_nCount = 0;
    unsigned m_nShift = 64;
};
