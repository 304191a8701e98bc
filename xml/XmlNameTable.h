// The element names of the library, each held once: an element keeps only the number of its
// name, and every name knows the number of its ASCII-case-folded form, so that a
// case-insensitive comparison of two names is one comparison of two numbers. Not part of the
// library's interface.
//
// Names are entered and never changed or removed one by one: the whole table is freed when the
// last element of the library (pooled or not) is gone, so it grows with the elements of the
// documents alive and goes with them. Safe to use from several threads, as the element pool is.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CXmlNameTable {
public:
    CXmlNameTable() = delete;

    // No name: what a look-up gives for a name that no element has.
    static constexpr std::uint32_t kNoName = UINT32_MAX;
    // Name numbers stay below this, so that an element has the top bit for a flag of its own.
    static constexpr std::uint32_t kMaxNames = 0x7FFFFFFF;

    // The number of the name, entered when it is new (with its folded form), for an element
    // that comes into being: the table stays while any is alive, and each call is balanced by
    // a release. A name this thread entered lately is served without the lock. Throws
    // std::bad_alloc (nothing counted then).
    static std::uint32_t InternForNewUser(std::string_view sName);
    // The same for an element made under one that holds the table already (a new item under
    // its parent): nothing is counted. Only while the caller holds a user.
    static std::uint32_t Intern(std::string_view sName);
    // nUsers more elements hold the table. Only while the caller holds a user.
    static void AddUsers(std::size_t nUsers);
    // nUsers elements no longer hold the table; the last one frees it.
    static void ReleaseUsers(std::size_t nUsers);

    // The number of the folded form of the name, kNoName when no name of that form was ever
    // entered. Enters nothing. Only while the caller holds a user (an element alive).
    static std::uint32_t FindFolded(std::string_view sName);

    // The name of a number InternForNewUser gave; the text stays while the table does.
    static const std::string& NameOf(std::uint32_t nName) { return Entry(nName).sName; }
    // The number of the folded form of a number InternForNewUser gave.
    static std::uint32_t FoldedOf(std::uint32_t nName) { return Entry(nName).nFolded; }

    // Names entered, and elements alive, for tests.
    static std::size_t GetNameCount();
    static std::size_t GetUserCount();

private:
    struct CEntry {
        std::string sName;
        std::uint32_t nFolded;
        std::uint32_t nHash;
    };

    // The entries live in segments that never move, so that a name is read without the lock
    // while another thread enters more: segment 0 holds numbers 0 to 1023, segment s > 0 the
    // numbers from 1024 << (s - 1) up to twice that.
    static constexpr unsigned kFirstSegmentBits = 10;
    static constexpr unsigned kSegments = 33 - kFirstSegmentBits;

    static unsigned SegmentOf(std::uint32_t nName)
    {
        return static_cast<unsigned>(std::bit_width(nName >> kFirstSegmentBits));
    }
    static std::uint32_t SegmentStart(unsigned nSegment)
    {
        return nSegment == 0 ? 0 : std::uint32_t{1} << (kFirstSegmentBits + nSegment - 1);
    }
    static std::uint32_t SegmentSize(unsigned nSegment)
    {
        return nSegment == 0 ? std::uint32_t{1} << kFirstSegmentBits : SegmentStart(nSegment);
    }
    static const CEntry& Entry(std::uint32_t nName)
    {
        const unsigned nSegment = SegmentOf(nName);
        return s_apSegments[nSegment][nName - SegmentStart(nSegment)];
    }

    static std::uint32_t InternLocked(std::string_view sName);
    // FindFolded without the thread's remembered look-ups.
    static std::uint32_t FindFoldedInTable(std::string_view sName);
    static std::uint32_t FindLocked(std::string_view sName, std::uint32_t nHash);
    static std::uint32_t InsertLocked(std::string_view sName, std::uint32_t nHash, std::uint32_t nFolded);
    static void FreeLocked();

    static CEntry* s_apSegments[kSegments];
};
