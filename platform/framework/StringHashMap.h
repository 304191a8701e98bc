// A map from text keys to values that iterates exactly as the framework's string-keyed hash map
// does: a fixed table of buckets (17 unless told otherwise), a key lying in bucket
// HashKey(key) % size, iteration over the buckets from 0 upwards and, within a bucket, from the
// most recently inserted key to the oldest. Programs that write a map's entries out in its
// iteration order depend on that order, so it is kept; lookups go through an index beside the
// buckets and take constant time however many keys the map holds. Keys compare byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The framework's string hash: h = h * 33 + b over the bytes taken as signed 8-bit values,
// modulo 2^32.
std::uint32_t HashKey(std::string_view sKey);

// Iteration position; null at the end.
struct StringHashMapPosTag;
using MAPPOS = StringHashMapPosTag*;

template <class VALUE>
class CStringHashMap {
public:
    explicit CStringHashMap(unsigned nHashTableSize = 17) : m_nHashTableSize(nHashTableSize ? nHashTableSize : 1)
    {}
    CStringHashMap(const CStringHashMap&) = delete;
    CStringHashMap& operator=(const CStringHashMap&) = delete;

    std::size_t GetCount() const { return m_index.size(); }
    bool IsEmpty() const { return m_index.empty(); }

    // True and the value when the key is there.
    bool Lookup(std::string_view sKey, VALUE& rValue) const
    {
        auto it = m_index.find(std::string(sKey));
        if (it == m_index.end())
            return false;
        rValue = it->second.value;
        return true;
    }
    // The value of the key, inserted with a default value when missing.
    VALUE& operator[](std::string_view sKey) { return Assoc(sKey).value; }
    // Replaces the value of an existing key in place (its iteration place is kept).
    void SetAt(std::string_view sKey, const VALUE& value) { Assoc(sKey).value = value; }
    // False when the key was not there.
    bool RemoveKey(std::string_view sKey)
    {
        auto it = m_index.find(std::string(sKey));
        if (it == m_index.end())
            return false;
        CAssoc* p = &it->second;
        if (p->pPrev)
            p->pPrev->pNext = p->pNext;
        else
            m_buckets[p->nBucket] = p->pNext;
        if (p->pNext)
            p->pNext->pPrev = p->pPrev;
        m_index.erase(it);
        return true;
    }
    void RemoveAll()
    {
        m_index.clear();
        m_buckets.clear();
    }

    // Iteration in the framework's order.
    MAPPOS GetStartPosition() const
    {
        for (CAssoc* p : m_buckets)
            if (p)
                return Pos(p);
        return nullptr;
    }
    // The entry at pos; moves pos on (null after the last entry).
    void GetNextAssoc(MAPPOS& pos, std::string& rKey, VALUE& rValue) const
    {
        const CAssoc* p = reinterpret_cast<const CAssoc*>(pos);
        rKey = *p->pKey;
        rValue = p->value;
        const CAssoc* pNext = p->pNext;
        for (unsigned n = p->nBucket + 1; !pNext && n < m_buckets.size(); ++n)
            pNext = m_buckets[n];
        pos = pNext ? Pos(pNext) : nullptr;
    }

private:
    struct CAssoc {
        const std::string* pKey = nullptr;
        VALUE value{};
        unsigned nBucket = 0;
        CAssoc* pPrev = nullptr;
        CAssoc* pNext = nullptr;
    };

    static MAPPOS Pos(const CAssoc* p) { return reinterpret_cast<MAPPOS>(const_cast<CAssoc*>(p)); }

    CAssoc& Assoc(std::string_view sKey)
    {
        auto [it, bNew] = m_index.try_emplace(std::string(sKey));
        CAssoc& a = it->second;
        if (bNew) {
            // The table is made on the first insertion, as the framework does.
            if (m_buckets.empty())
                m_buckets.assign(m_nHashTableSize, nullptr);
            a.pKey = &it->first;
            a.nBucket = HashKey(sKey) % m_nHashTableSize;
            a.pNext = m_buckets[a.nBucket];
            if (a.pNext)
                a.pNext->pPrev = &a;
            m_buckets[a.nBucket] = &a;
        }
        return a;
    }

    unsigned m_nHashTableSize;
    std::vector<CAssoc*> m_buckets;
    // Element addresses in an unordered_map survive rehashing, so the bucket chains may point
    // into it.
    std::unordered_map<std::string, CAssoc> m_index;
};

}  // namespace platform
