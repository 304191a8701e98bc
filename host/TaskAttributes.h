// A task's named attributes, all in one block ordered by name: one null pointer where a task has
// none, and no allocation per name or value where it has some, as tasks have a few at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// Owns a single heap block, or null when there are no attributes; a block with a count of zero is
// never kept, since empty() and the comparison rely on null. Changes build a second block and then
// swap it in, so a failed allocation leaves the old attributes intact. Any change ends the life of
// iterators, views and pointers taken from the object before it.
class CTaskAttributes {
public:
    using value_type = std::pair<std::string_view, std::string_view>;

    // Walks the attributes by name; each text ends with a 0.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CTaskAttributes::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        // m_p stands on a name, and its value is the entry right after it. The pair is made on the
        // fly and its views point into the block.
        value_type operator*() const
        {
            const char* pValue = Next(m_p);
            return {Text(m_p), Text(pValue)};
        }
        const_iterator& operator++()
        {
            // Two steps, over the name and over its value.
            m_p = Next(Next(m_p));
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
        friend class CTaskAttributes;
        explicit const_iterator(const char* p) : m_p(p) {}
        const char* m_p = nullptr;
    };

    CTaskAttributes() noexcept = default;
    CTaskAttributes(const CTaskAttributes& other) : m_p(Copy(other.m_p)) {}
    CTaskAttributes(CTaskAttributes&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CTaskAttributes& operator=(const CTaskAttributes& other)
    {
        if (this != &other) {
            // Copied before the old block is freed, so an allocation that throws leaves this
            // object unchanged.
            char* p = Copy(other.m_p);
            ::operator delete(m_p);
            m_p = p;
        }
        return *this;
    }
    CTaskAttributes& operator=(CTaskAttributes&& other) noexcept
    {
        if (this != &other) {
            ::operator delete(m_p);
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    // The map's order is the block's order.
    CTaskAttributes& operator=(const std::map<std::string, std::string>& attributes)
    {
        // The exact size is added up first, because Append does not check for room. One attribute
        // "A" with value "xy" takes 8 + 6 + 7 = 21 bytes.
        std::size_t nBytes = kHeader;
        for (const auto& [sName, sValue] : attributes)
            nBytes += EntrySize(sName.size()) + EntrySize(sValue.size());
        // Stays null for an empty map, which then clears this object.
        CTaskAttributes packed;
        if (!attributes.empty()) {
            packed.Reserve(nBytes);
            for (const auto& [sName, sValue] : attributes)
                packed.Append(sName, sValue);
        }
        *this = std::move(packed);
        return *this;
    }
    ~CTaskAttributes() { ::operator delete(m_p); }

    bool empty() const noexcept { return m_p == nullptr; }
    std::size_t size() const noexcept { return m_p ? Field(0) : 0; }
    const_iterator begin() const noexcept { return const_iterator(m_p ? m_p + kHeader : nullptr); }
    const_iterator end() const noexcept { return const_iterator(m_p ? m_p + Field(1) : nullptr); }
    // The value of sName, or null when the task has no such attribute.
    const char* Find(std::string_view sName) const noexcept
    {
        // With no block both pointers are null and the loop does not run. Names are compared one
        // after another, and the result points at the value's characters, just past its length.
        for (const char *p = m_p ? m_p + kHeader : nullptr, *pEnd = m_p ? m_p + Field(1) : nullptr; p != pEnd;
             p = Next(Next(p))) {
            if (Text(p) == sName)
                return Next(p) + sizeof(std::uint32_t);
        }
        return nullptr;
    }
    // Adds sName or replaces its value.
    void Set(std::string_view sName, std::string_view sValue)
    {
        // Room for the header, the new pair and each old pair except one of the same name, whose
        // value is being replaced.
        std::size_t nBytes = kHeader + EntrySize(sName.size()) + EntrySize(sValue.size());
        for (auto [sOldName, sOldValue] : *this) {
            if (sOldName != sName)
                nBytes += EntrySize(sOldName.size()) + EntrySize(sOldValue.size());
        }
        // The old block lives until the final move, so sName and sValue may themselves be views
        // into it.
        CTaskAttributes changed;
        changed.Reserve(nBytes);
        bool bDone = false;
        for (auto [sOldName, sOldValue] : *this) {
            // Puts the new pair before the first name that is not smaller, which keeps the order.
            // With A and C present, B goes in when C is reached; setting C writes the new pair
            // there and the old C is skipped below.
            if (!bDone && sName <= sOldName) {
                changed.Append(sName, sValue);
                bDone = true;
            }
            if (sOldName != sName)
                changed.Append(sOldName, sOldValue);
        }
        // The new name sorts after all the old ones, or there were none.
        if (!bDone)
            changed.Append(sName, sValue);
        *this = std::move(changed);
    }

    friend bool operator==(const CTaskAttributes& a, const CTaskAttributes& b) noexcept
    {
        // Bytes can be compared directly because equal attributes give equal blocks: the order is
        // fixed and there is no padding. A missing block counts as 0 bytes, while a real one has
        // at least the 8 of its header.
        const std::size_t nA = a.m_p ? a.Field(1) : 0;
        const std::size_t nB = b.m_p ? b.Field(1) : 0;
        return nA == nB && (nA == 0 || std::memcmp(a.m_p, b.m_p, nA) == 0);
    }

private:
    // The block: the count and the bytes in use (32 bits each), then each name and its value as
    // a length (32 bits), the characters and a 0.
    static constexpr std::size_t kHeader = 2 * sizeof(std::uint32_t);

    // Entries follow each other without alignment, so the number is copied out rather than read
    // through a cast pointer.
    static std::uint32_t Length(const char* p) noexcept
    {
        std::uint32_t n;
        std::memcpy(&n, p, sizeof n);
        return n;
    }
    static std::string_view Text(const char* p) noexcept { return {p + sizeof(std::uint32_t), Length(p)}; }
    static const char* Next(const char* p) noexcept { return p + EntrySize(Length(p)); }
    // Length field, characters and closing 0: a text of 3 characters takes 8 bytes, an empty one
    // 5.
    static std::size_t EntrySize(std::size_t nLength) noexcept { return sizeof(std::uint32_t) + nLength + 1; }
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
        // The second header field holds the bytes in use, header included, so it is also the size
        // to allocate.
        const std::uint32_t nUsed = Length(p + sizeof(std::uint32_t));
        char* q = static_cast<char*>(::operator new(nUsed));
        std::memcpy(q, p, nUsed);
        return q;
    }
    // An empty block of nBytes in all.
    void Reserve(std::size_t nBytes)
    {
        // Checked before anything is written, so that the lengths and the total fit their 32-bit
        // fields.
        if (nBytes > UINT32_MAX)
            throw std::length_error("attributes too long for a task");
        // Overwrites m_p without freeing it: call this only on an object that has no block yet.
        m_p = static_cast<char*>(::operator new(nBytes));
        SetField(0, 0);
        SetField(1, kHeader);
    }
    void AppendText(std::string_view s)
    {
        // The bytes in use double as the offset where the next text starts.
        char* p = m_p + Field(1);
        const auto n = static_cast<std::uint32_t>(s.size());
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + sizeof n, s.data(), s.size());
        p[sizeof n + s.size()] = '\0';
        SetField(1, Field(1) + EntrySize(s.size()));
    }
    // Into room that Reserve made.
    void Append(std::string_view sName, std::string_view sValue)
    {
        AppendText(sName);
        AppendText(sValue);
        SetField(0, Field(0) + 1u);
    }

    char* m_p = nullptr;
};
