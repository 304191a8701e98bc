// The people a task is allocated to, all in one block: a task has a few, often none, and the
// block costs one pointer when there are none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Owns its block through m_p, and a null m_p is the only form an empty list takes: assignment from
// an empty vector allocates nothing, and push_back stores a block only after adding a name.
// Changing the list replaces or frees the block, so iterators and the views they return end with
// it.
class CTaskPeople {
public:
    // Walks the names in order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        // Holds a null pointer, equal to begin() and end() of an empty list.
        const_iterator() = default;
        // The view points into the block just behind the length; no characters are copied.
        std::string_view operator*() const { return {m_p + sizeof(std::uint32_t), Length(m_p)}; }
        const_iterator& operator++()
        {
            // Reads the length of the current entry to find the next, so it must not be called at
            // end().
            m_p += EntrySize(Length(m_p));
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class CTaskPeople;
        explicit const_iterator(const char* p) : m_p(p) {}
        const char* m_p = nullptr;
    };

    CTaskPeople() noexcept = default;
    CTaskPeople(const CTaskPeople& other) : m_p(Copy(other.m_p)) {}
    // The source is left as an empty list, which keeps the block from being freed twice.
    CTaskPeople(CTaskPeople&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    CTaskPeople& operator=(const CTaskPeople& other)
    {
        if (this != &other) {
            // Copies before freeing, so a failed allocation leaves the old list intact.
            char* p = Copy(other.m_p);
            ::operator delete(m_p);
            m_p = p;
        }
        return *this;
    }
    CTaskPeople& operator=(CTaskPeople&& other) noexcept
    {
        if (this != &other) {
            ::operator delete(m_p);
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    CTaskPeople& operator=(const std::vector<std::string>& people)
    {
        CTaskPeople list;
        // Adds up the full size first, so one allocation is enough. For "Al" and "Bo" it is 8 + 7
        // + 7 = 22 bytes.
        std::size_t nBytes = kHeader;
        for (const std::string& s : people)
            nBytes += EntrySize(s.size());
        if (!people.empty()) {
            list.Reserve(nBytes);
            for (const std::string& s : people)
                list.Append(s);
        }
        *this = std::move(list);
        return *this;
    }
    ~CTaskPeople() { ::operator delete(m_p); }

    std::size_t size() const noexcept { return m_p ? Field(0) : 0; }
    bool empty() const noexcept { return m_p == nullptr; }
    // The name at nIndex, which is below size(); ends with a 0.
    std::string_view operator[](std::size_t nIndex) const
    {
        // Entries differ in length, so the place is found by stepping through the list; use the
        // iterators to visit all names.
        const_iterator it = begin();
        while (nIndex-- > 0)
            ++it;
        return *it;
    }
    const_iterator begin() const noexcept { return const_iterator(m_p ? m_p + kHeader : nullptr); }
    // The number of bytes in use is also the offset just behind the last entry.
    const_iterator end() const noexcept { return const_iterator(m_p ? m_p + Field(1) : nullptr); }

    void push_back(std::string_view s)
    {
        // Builds a larger block and swaps it in at the end. The old block lives until then, so s
        // may be a view of a name in this same list.
        const std::size_t nUsed = m_p ? Field(1) : kHeader;
        CTaskPeople grown;
        grown.Reserve(nUsed + EntrySize(s.size()));
        if (m_p) {
            // Brings the old count and byte total along, which Append then continues from.
            std::memcpy(grown.m_p, m_p, nUsed);
        }
        grown.Append(s);
        *this = std::move(grown);
    }
    void clear() noexcept
    {
        ::operator delete(m_p);
        m_p = nullptr;
    }

    friend bool operator==(const CTaskPeople& a, const CTaskPeople& b) noexcept
    {
        // Equal lists have identical blocks, since there is no padding between entries. The order
        // of names counts.
        const std::size_t nA = a.m_p ? a.Field(1) : 0;
        const std::size_t nB = b.m_p ? b.Field(1) : 0;
        return nA == nB && (nA == 0 || std::memcmp(a.m_p, b.m_p, nA) == 0);
    }

private:
    // The block: the count and the bytes in use (32 bits each), then each name as its length
    // (32 bits), its characters and a 0.
    static constexpr std::size_t kHeader = 2 * sizeof(std::uint32_t);

    static std::uint32_t Length(const char* pEntry) noexcept
    {
        // Copied bytewise because an entry may start at any address: after "Al" the next one
        // begins at offset 15.
        std::uint32_t n;
        std::memcpy(&n, pEntry, sizeof n);
        return n;
    }
    static std::size_t EntrySize(std::size_t nLength) noexcept { return sizeof(std::uint32_t) + nLength + 1; }
    // Field 0 is the count, field 1 the bytes in use, header included.
    std::uint32_t Field(int n) const noexcept
    {
        std::uint32_t v;
        std::memcpy(&v, m_p + n * sizeof v, sizeof v);
        return v;
    }
    void SetField(int n, std::size_t v) noexcept
    {
        const auto v32 = static_cast<std::uint32_t>(v);
        std::memcpy(m_p + n * sizeof v32, &v32, sizeof v32);
    }
    static char* Copy(const char* p)
    {
        if (!p)
            return nullptr;
        std::uint32_t nUsed;
        std::memcpy(&nUsed, p + sizeof nUsed, sizeof nUsed);
        char* q = static_cast<char*>(::operator new(nUsed));
        std::memcpy(q, p, nUsed);
        return q;
    }
    // An empty block of nBytes in all, for a list that holds none yet.
    void Reserve(std::size_t nBytes)
    {
        // Byte total and lengths are stored in 32 bits, so a larger block could not be described.
        if (nBytes > UINT32_MAX)
            throw std::length_error("too many people for a task");
        m_p = static_cast<char*>(::operator new(nBytes));
        SetField(0, 0);
        SetField(1, kHeader);
    }
    // Into room that Reserve made.
    void Append(std::string_view s)
    {
        char* pEntry = m_p + Field(1);
        const auto n = static_cast<std::uint32_t>(s.size());
        std::memcpy(pEntry, &n, sizeof n);
        std::memcpy(pEntry + sizeof n, s.data(), s.size());
        pEntry[sizeof n + s.size()] = '\0';
        // Updated after the entry is written; pEntry above depends on the old byte total.
        SetField(0, Field(0) + 1u);
        SetField(1, Field(1) + EntrySize(s.size()));
    }

    char* m_p = nullptr;
};
