// An element's value in 16 bytes, and the arena a tree's long values come from. Not part of the
// library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Memory for the long values of one tree, taken in large blocks and freed in one go, so that
// loading or building a document makes a few large allocations instead of one per value. Texts
// are never freed one by one: what is given up is only counted, so that the tree can tell when
// most of the arena is dead.
class CXmlArena {
public:
    CXmlArena() = default;
    ~CXmlArena();
    CXmlArena(const CXmlArena&) = delete;
    CXmlArena& operator=(const CXmlArena&) = delete;

    // nSize bytes (unaligned, for text). Throws std::bad_alloc.
    char* Alloc(std::size_t nSize);
    // nSize bytes aligned to nAlign (a power of two up to a pointer's alignment), only the
    // padding it needs taken besides; what it took shows in GetUsedBytes. Throws std::bad_alloc.
    char* AllocAligned(std::size_t nSize, std::size_t nAlign);
    // nSize bytes taken from the arena are no longer used.
    void GiveUp(std::size_t nSize) { m_nDead += nSize; }
    // Takes over the other arena's blocks (which then holds none), for a tree attached to this one.
    void Adopt(CXmlArena& other);
    // Exchanges blocks and counts with the other arena.
    void Swap(CXmlArena& other) noexcept;

    // Bytes handed out, and those of them given up.
    std::size_t GetUsedBytes() const { return m_nUsed; }
    std::size_t GetDeadBytes() const { return m_nDead; }
    std::size_t GetBlockCount() const { return m_nBlocks; }

private:
    struct CBlock {
        CBlock* pNext;
    };
    CBlock* m_pBlocks = nullptr;
    char* m_pNext = nullptr;
    char* m_pEnd = nullptr;
    std::size_t m_nNextBlockSize = 4096;
    std::size_t m_nUsed = 0;
    std::size_t m_nDead = 0;
    std::size_t m_nBlocks = 0;
};

// A value of up to kInline bytes is held in place; a longer one as a pointer, its capacity and a
// bit saying whether the heap or the tree's arena owns it. The text is always followed by a
// terminator, so that it can be handed on as a C string without a copy.
class CXmlValue {
public:
    static constexpr std::size_t kInline = 11;
    // The longest value (the element's lengths are ints).
    static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

    CXmlValue() noexcept : m_aData{}, m_nSize(0) {}
    ~CXmlValue() { FreeHeap(); }
    CXmlValue(const CXmlValue&) = delete;
    CXmlValue& operator=(const CXmlValue&) = delete;

    std::string_view View() const noexcept { return {Data(), m_nSize}; }
    // A shared value (see SetShared) is copied onto the heap first, for its terminator. Throws
    // std::bad_alloc.
    const char* CStr() const
    {
        if (IsShared())
            const_cast<CXmlValue*>(this)->Unshare();
        return Data();
    }
    std::size_t Size() const noexcept { return m_nSize; }
    bool IsInArena() const noexcept { return m_nSize > kInline && !(Capacity() & kHeapBit); }
    // A text of more than kInline bytes that the value shows without owning it: part of a
    // longer text in the tree's arena, without a terminator of its own (a loaded element's
    // text made of its descendants', which are all one text in document order), with its
    // control characters replaced already.
    void SetShared(const char* pText, std::size_t nSize) noexcept
    {
        FreeHeap();
        SetExternal(const_cast<char*>(pText), 0);
        m_nSize = static_cast<std::uint32_t>(nSize);
    }
    bool IsShared() const noexcept { return m_nSize > kInline && Capacity() == 0; }

    // Replaces the text (which may be part of this one) and replaces its control characters by
    // spaces. The storage is reused when the text fits; else new storage comes from pArena when
    // one is given, from the heap otherwise. Returns the arena bytes the old text held and no
    // longer does. Throws std::bad_alloc (the value stays as it was).
    std::size_t Assign(std::string_view sText, CXmlArena* pArena);
    // Moves a text held by the arena onto the heap, for an element leaving the tree. Throws
    // std::bad_alloc (the value stays as it was).
    void MoveToHeap();
    // Moves a text held by pFrom into pTo (pTo == null: the heap), for a compaction.
    void MoveToArena(CXmlArena* pTo);
    // The arena bytes the value holds, terminator included (0 for one in place or on the heap).
    std::size_t ArenaBytes() const noexcept
    {
        return IsInArena() && !IsShared() ? std::size_t{Capacity()} + 1 : 0;
    }

private:
    static constexpr std::uint32_t kHeapBit = 0x80000000;

    const char* Data() const noexcept { return m_nSize <= kInline ? m_aData : Ptr(); }
    char* Ptr() const noexcept
    {
        char* p;
        std::memcpy(&p, m_aData, sizeof(p));
        return p;
    }
    std::uint32_t Capacity() const noexcept
    {
        std::uint32_t n;
        std::memcpy(&n, m_aData + 8, sizeof(n));
        return n;
    }
    void SetExternal(char* p, std::uint32_t nCapacity) noexcept
    {
        std::memcpy(m_aData, &p, sizeof(p));
        std::memcpy(m_aData + 8, &nCapacity, sizeof(nCapacity));
    }
    void FreeHeap() noexcept;
    // A shared text copied onto the heap.
    void Unshare();

    // The text in place with its terminator, or the pointer (bytes 0-7) and the capacity with
    // the heap bit (8-11); the capacity counts the text's bytes, not the terminator's.
    char m_aData[kInline + 1];
    std::uint32_t m_nSize;
};

static_assert(sizeof(CXmlValue) == 16);

// Every character from 0x00 to 0x1F except TAB, LF and CR becomes cReplace, in place. Values are
// cleaned with it as they are set; the element header passes it on to the library's callers.
void ReplaceControlChars(std::string& sText, char cReplace);
void ReplaceControlChars(char* pText, std::size_t nSize, char cReplace);
