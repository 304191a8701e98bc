// A list of texts in one block, the form a task's people and its attributes take: one null
// pointer while the list is empty, one allocation for all of it otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

class CTaskTextBlock {
public:
    // The block: a count and the bytes in use (32 bits each), then each text as its length (32
    // bits), its characters and a 0.
    static constexpr std::size_t kHeader = 2 * sizeof(std::uint32_t);

    CTaskTextBlock() noexcept = default;
    CTaskTextBlock(const CTaskTextBlock& other) : m_p(Copy(other.m_p)) {}
    CTaskTextBlock(CTaskTextBlock&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CTaskTextBlock& operator=(const CTaskTextBlock& other)
    {
        if (this != &other) {
            char* p = Copy(other.m_p);
            ::operator delete(m_p);
            m_p = p;
        }
        return *this;
    }
    CTaskTextBlock& operator=(CTaskTextBlock&& other) noexcept
    {
        if (this != &other) {
            ::operator delete(m_p);
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    ~CTaskTextBlock() { ::operator delete(m_p); }

    bool empty() const noexcept { return m_p == nullptr; }
    std::size_t Count() const noexcept { return m_p ? Field(0) : 0; }
    // The bytes in use, header included; 0 for an empty list.
    std::size_t Used() const noexcept { return m_p ? Field(1) : 0; }
    // The first text and the end of the texts; both null for an empty list.
    const char* First() const noexcept { return m_p ? m_p + kHeader : nullptr; }
    const char* End() const noexcept { return m_p ? m_p + Field(1) : nullptr; }

    static std::uint32_t Length(const char* pEntry) noexcept
    {
        std::uint32_t n;
        std::memcpy(&n, pEntry, sizeof n);
        return n;
    }
    static std::string_view Text(const char* pEntry) noexcept
    {
        return {pEntry + sizeof(std::uint32_t), Length(pEntry)};
    }
    static const char* Next(const char* pEntry) noexcept { return pEntry + EntrySize(Length(pEntry)); }
    static std::size_t EntrySize(std::size_t nLength) noexcept { return sizeof(std::uint32_t) + nLength + 1; }

    // An empty block of nBytes in all (header included), with the texts of pKeep copied in
    // first when it is given; szTooLong is the error for a block beyond 32-bit sizes.
    void Reserve(std::size_t nBytes, const char* szTooLong, const CTaskTextBlock* pKeep = nullptr)
    {
        if (nBytes > UINT32_MAX)
            throw std::length_error(szTooLong);
        char* p = static_cast<char*>(::operator new(nBytes));
        if (pKeep && pKeep->m_p) {
            std::memcpy(p, pKeep->m_p, pKeep->Field(1));
        } else {
            const std::uint32_t header[2] = {0, static_cast<std::uint32_t>(kHeader)};
            std::memcpy(p, header, sizeof header);
        }
        ::operator delete(m_p);
        m_p = p;
    }
    // Into room that Reserve made.
    void AppendText(std::string_view s) noexcept
    {
        char* pEntry = m_p + Field(1);
        const auto n = static_cast<std::uint32_t>(s.size());
        std::memcpy(pEntry, &n, sizeof n);
        std::memcpy(pEntry + sizeof n, s.data(), s.size());
        pEntry[sizeof n + s.size()] = '\0';
        SetField(1, Field(1) + EntrySize(s.size()));
    }
    void AddToCount() noexcept { SetField(0, Field(0) + 1u); }

    friend bool operator==(const CTaskTextBlock& a, const CTaskTextBlock& b) noexcept
    {
        const std::size_t nA = a.Used(), nB = b.Used();
        return nA == nB && (nA == 0 || std::memcmp(a.m_p, b.m_p, nA) == 0);
    }

private:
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

    char* m_p = nullptr;
};
