// A text of a task that costs one pointer: most of a task's texts are empty or a few characters
// long, and a tree holds hundreds of thousands of tasks.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

class CTaskText {
public:
    CTaskText() noexcept = default;
    explicit CTaskText(std::string_view s) { Assign(s); }
    CTaskText(const CTaskText& other) { Assign(other.View()); }
    CTaskText(CTaskText&& other) noexcept { Steal(other); }
    CTaskText& operator=(const CTaskText& other)
    {
        if (this != &other)
            Assign(other.View());
        return *this;
    }
    CTaskText& operator=(CTaskText&& other) noexcept
    {
        if (this != &other) {
            Free();
            Steal(other);
        }
        return *this;
    }
    CTaskText& operator=(std::string_view s)
    {
        Assign(s);
        return *this;
    }
    ~CTaskText() { Free(); }

    bool empty() const noexcept { return !IsInline() && Pointer() == nullptr; }
    std::size_t size() const noexcept
    {
        if (IsHeap()) {
            std::uint32_t n;
            std::memcpy(&n, Heap(), sizeof n);
            return n;
        }
        return m_bytes[0] >> 1;
    }
    const char* c_str() const noexcept
    {
        if (IsHeap())
            return Heap() + sizeof(std::uint32_t);
        return IsInline() ? reinterpret_cast<const char*>(m_bytes + 1) : "";
    }
    const char* data() const noexcept { return c_str(); }
    std::string_view View() const noexcept { return {c_str(), size()}; }
    operator std::string_view() const noexcept { return View(); }
    std::string str() const { return std::string(View()); }

    friend bool operator==(const CTaskText& a, const CTaskText& b) noexcept { return a.View() == b.View(); }
    friend bool operator==(const CTaskText& a, std::string_view b) noexcept { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& out, const CTaskText& s) { return out << s.View(); }

private:
    // All bytes 0: empty. Lowest bit of the first byte set: up to kInline characters follow that
    // byte, which holds the length. Otherwise the bytes are a pointer (aligned, so that bit is
    // clear) to the length (32 bits), the characters and a 0.
    static_assert(std::endian::native == std::endian::little, "the inline mark is the pointer's low byte");
    static constexpr std::size_t kInline = sizeof(char*) - 2;

    bool IsInline() const noexcept { return (m_bytes[0] & 1) != 0; }
    bool IsHeap() const noexcept { return !IsInline() && Pointer() != nullptr; }
    char* Pointer() const noexcept
    {
        char* p;
        std::memcpy(&p, m_bytes, sizeof p);
        return p;
    }
    const char* Heap() const noexcept { return Pointer(); }

    void Assign(std::string_view s)
    {
        if (s.size() <= kInline) {
            // s may point into this text's own block: copied before the block goes.
            unsigned char bytes[sizeof(char*)] = {};
            if (!s.empty()) {
                bytes[0] = static_cast<unsigned char>(s.size() << 1 | 1);
                std::memcpy(bytes + 1, s.data(), s.size());
            }
            Free();
            std::memcpy(m_bytes, bytes, sizeof bytes);
            return;
        }
        if (s.size() > UINT32_MAX - sizeof(std::uint32_t) - 1)
            throw std::length_error("task text too long");
        auto n = static_cast<std::uint32_t>(s.size());
        char* p = static_cast<char*>(::operator new(sizeof n + s.size() + 1));
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + sizeof n, s.data(), s.size());
        p[sizeof n + s.size()] = '\0';
        Free();
        std::memcpy(m_bytes, &p, sizeof p);
    }
    void Free() noexcept
    {
        if (IsHeap())
            ::operator delete(Pointer());
        std::memset(m_bytes, 0, sizeof m_bytes);
    }
    void Steal(CTaskText& other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        std::memset(other.m_bytes, 0, sizeof other.m_bytes);
    }

    alignas(char*) unsigned char m_bytes[sizeof(char*)] = {};
};
