#include "XmlNameTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "AsciiText.h"
#ifdef _WIN32
#include "CriticalSection.h"
#endif

namespace {

// Everything is constant-initialised and needs no destructor, so that elements destroyed while
// the library is unloaded (static ones among them) find the table in a usable state.
// (The runtime's mutex cannot be constant-initialised on Windows; the system's critical section,
// made on first use, can.)
#ifdef _WIN32
using CNameTableLock = platform::CCriticalSection;
#else
using CNameTableLock = std::mutex;
#endif
constinit CNameTableLock s_mutex;
// Counted without the lock when a thread's remembered name serves a new element.
constinit std::atomic<std::size_t> s_nUsers{0};
// Open addressing over the entries' numbers (kNoName = free), at most half full.
constinit std::uint32_t* s_pSlots = nullptr;
constinit std::size_t s_nSlotMask = 0;
constinit std::uint32_t s_nNames = 0;
// Changes with every name entered and every freeing of the table: a look-up result remembered
// under one version holds while it is current. Never 0, the version of an unused cache slot.
constinit std::atomic<std::uint64_t> s_nVersion{1};
// Changes whenever the table may be freed: a name's number remembered under one generation
// holds while it is current.
constinit std::atomic<std::uint64_t> s_nGeneration{1};

// Each thread remembers the names it recently looked up and entered, so that the many
// look-ups by the same few names (a converter asking every element for its attributes) and
// the many elements of the same few names take neither the lock nor the table's hash.
struct CRememberedName {
    std::uint64_t nVersion;
    std::uint32_t nNumber;
    std::uint8_t nLength;
    char szName[43];

    bool Matches(std::uint64_t nCurrent, std::string_view sName) const
    {
        return nVersion == nCurrent && nLength == sName.size() &&
               (sName.empty() || std::memcmp(szName, sName.data(), sName.size()) == 0);
    }
    void Set(std::uint64_t nCurrent, std::string_view sName, std::uint32_t nValue)
    {
        nVersion = nCurrent;
        nNumber = nValue;
        nLength = static_cast<std::uint8_t>(sName.size());
        if (!sName.empty())
            std::memcpy(szName, sName.data(), sName.size());
    }
};
constexpr std::size_t kRememberedNames = 64;  // the top 6 bits of a slot hash
// Folded numbers by the name looked up, under s_nVersion.
thread_local constinit CRememberedName t_aLookups[kRememberedNames] = {};
// Numbers by the name entered, under s_nGeneration.
thread_local constinit CRememberedName t_aInterned[kRememberedNames] = {};

// Where a name is remembered; null for a name too long to remember.
CRememberedName* RememberedSlot(CRememberedName* aSlots, std::string_view sName)
{
    const std::size_t n = sName.size();
    if (n > sizeof(CRememberedName::szName))
        return nullptr;
    // The first and last bytes and the length, in constant time: a collision only costs a
    // look-up in the table.
    const char* p = sName.data();
    std::uint64_t nFirst = 0;
    std::uint64_t nLast = 0;
    if (n >= 8) {
        std::memcpy(&nFirst, p, 8);
        std::memcpy(&nLast, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t nA, nB;
        std::memcpy(&nA, p, 4);
        std::memcpy(&nB, p + n - 4, 4);
        nFirst = nA;
        nLast = nB;
    } else if (n > 0) {
        nFirst = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[n / 2]) << 8) |
                 (static_cast<unsigned char>(p[n - 1]) << 16);
    }
    const std::uint64_t nHash = (nFirst ^ (nLast * 0x9E3779B97F4A7C15ULL) ^ n) * 0xFF51AFD7ED558CCDULL;
    return &aSlots[nHash >> 58];
}

std::uint32_t HashName(std::string_view sName)
{
    const std::size_t nHash = std::hash<std::string_view>{}(sName);
    return static_cast<std::uint32_t>(nHash ^ (static_cast<std::uint64_t>(nHash) >> 32));
}

}  // namespace

constinit CXmlNameTable::CEntry* CXmlNameTable::s_apSegments[CXmlNameTable::kSegments] = {};

void CXmlNameTable::ReleaseUsers(std::size_t nUsers)
{
    if (s_nUsers.fetch_sub(nUsers) != nUsers)
        return;
    std::lock_guard<CNameTableLock> lock(s_mutex);
    // The generation changes before the count is checked again: a thread that counts a new
    // element after that check sees the change and takes the lock instead of a remembered
    // number, and one that counted before it keeps the table.
    s_nGeneration.fetch_add(1);
    if (s_nUsers.load() == 0)
        FreeLocked();
}

void CXmlNameTable::FreeLocked()
{
    for (unsigned nSegment = 0; nSegment < kSegments; ++nSegment) {
        CEntry* pEntries = s_apSegments[nSegment];
        if (!pEntries)
            break;
        const std::uint32_t nStart = SegmentStart(nSegment);
        const std::uint32_t nSize = SegmentSize(nSegment);
        const std::uint32_t nUsed = s_nNames > nStart ? std::min(s_nNames - nStart, nSize) : 0;
        for (std::uint32_t i = 0; i < nUsed; ++i)
            pEntries[i].~CEntry();
        ::operator delete(pEntries);
        s_apSegments[nSegment] = nullptr;
    }
    delete[] s_pSlots;
    s_pSlots = nullptr;
    s_nSlotMask = 0;
    s_nNames = 0;
    s_nVersion.fetch_add(1);
    s_nGeneration.fetch_add(1);
}

std::uint32_t CXmlNameTable::FindLocked(std::string_view sName, std::uint32_t nHash)
{
    if (!s_pSlots)
        return kNoName;
    for (std::size_t i = nHash & s_nSlotMask;; i = (i + 1) & s_nSlotMask) {
        const std::uint32_t nName = s_pSlots[i];
        if (nName == kNoName)
            return kNoName;
        const CEntry& entry = Entry(nName);
        if (entry.nHash == nHash && entry.sName == sName)
            return nName;
    }
}

std::uint32_t CXmlNameTable::InsertLocked(std::string_view sName, std::uint32_t nHash, std::uint32_t nFolded)
{
    if (s_nNames >= kMaxNames)
        throw std::bad_alloc();
    // Room first, so that a failure leaves the table as it was.
    const std::uint32_t nName = s_nNames;
    const unsigned nSegment = SegmentOf(nName);
    if (!s_apSegments[nSegment]) {
        const std::size_t nSize = SegmentSize(nSegment);
        s_apSegments[nSegment] = static_cast<CEntry*>(::operator new(nSize * sizeof(CEntry)));
    }
    if ((std::size_t{s_nNames} + 1) * 2 > s_nSlotMask + 1 || !s_pSlots) {
        const std::size_t nSlots = s_pSlots ? (s_nSlotMask + 1) * 2 : 256;
        auto* pSlots = new std::uint32_t[nSlots];
        std::fill(pSlots, pSlots + nSlots, kNoName);
        for (std::size_t i = 0; s_pSlots && i <= s_nSlotMask; ++i) {
            const std::uint32_t nOld = s_pSlots[i];
            if (nOld == kNoName)
                continue;
            std::size_t k = Entry(nOld).nHash & (nSlots - 1);
            while (pSlots[k] != kNoName)
                k = (k + 1) & (nSlots - 1);
            pSlots[k] = nOld;
        }
        delete[] s_pSlots;
        s_pSlots = pSlots;
        s_nSlotMask = nSlots - 1;
    }
    CEntry* pEntry = s_apSegments[nSegment] + (nName - SegmentStart(nSegment));
    new (pEntry) CEntry{std::string(sName), nFolded == kNoName ? nName : nFolded, nHash};
    ++s_nNames;
    s_nVersion.fetch_add(1);
    std::size_t i = nHash & s_nSlotMask;
    while (s_pSlots[i] != kNoName)
        i = (i + 1) & s_nSlotMask;
    s_pSlots[i] = nName;
    return nName;
}

std::uint32_t CXmlNameTable::InternForNewUser(std::string_view sName)
{
    // Counted first: from here on the table cannot be freed under a number of the current
    // generation (see ReleaseUsers).
    s_nUsers.fetch_add(1);
    try {
        return Intern(sName);
    } catch (...) {
        ReleaseUsers(1);
        throw;
    }
}

std::uint32_t CXmlNameTable::Intern(std::string_view sName)
{
    const std::uint64_t nGeneration = s_nGeneration.load();
    CRememberedName* pSlot = RememberedSlot(t_aInterned, sName);
    if (pSlot && pSlot->Matches(nGeneration, sName))
        return pSlot->nNumber;
    std::uint32_t nName;
    {
        std::lock_guard<CNameTableLock> lock(s_mutex);
        nName = InternLocked(sName);
    }
    if (pSlot)
        pSlot->Set(nGeneration, sName, nName);
    return nName;
}

void CXmlNameTable::AddUsers(std::size_t nUsers) { s_nUsers.fetch_add(nUsers); }

std::uint32_t CXmlNameTable::InternLocked(std::string_view sName)
{
    const std::uint32_t nHash = HashName(sName);
    std::uint32_t nName = FindLocked(sName, nHash);
    if (nName != kNoName)
        return nName;
    // The folded form is entered as a name of its own, so that a look-up of any spelling finds
    // it by one exact search.
    std::uint32_t nFolded = kNoName;
    const std::string sFolded = platform::ToLowerAscii(std::string(sName));
    if (sFolded != sName) {
        const std::uint32_t nFoldedHash = HashName(sFolded);
        nFolded = FindLocked(sFolded, nFoldedHash);
        if (nFolded == kNoName)
            nFolded = InsertLocked(sFolded, nFoldedHash, kNoName);
    }
    return InsertLocked(sName, nHash, nFolded);
}

std::uint32_t CXmlNameTable::FindFolded(std::string_view sName)
{
    // The caller holds a user, so the table cannot be freed meanwhile; a version read now is
    // at least the one of the last change this thread can know of.
    const std::uint64_t nVersion = s_nVersion.load();
    CRememberedName* pSlot = RememberedSlot(t_aLookups, sName);
    if (pSlot && pSlot->Matches(nVersion, sName))
        return pSlot->nNumber;
    const std::uint32_t nFolded = FindFoldedInTable(sName);
    // Under the version read before the look-up: a name entered meanwhile makes it stale.
    if (pSlot)
        pSlot->Set(nVersion, sName, nFolded);
    return nFolded;
}

std::uint32_t CXmlNameTable::FindFoldedInTable(std::string_view sName)
{
    const std::uint32_t nHash = HashName(sName);
    {
        std::lock_guard<CNameTableLock> lock(s_mutex);
        const std::uint32_t nName = FindLocked(sName, nHash);
        if (nName != kNoName)
            return Entry(nName).nFolded;
    }
    // Another spelling of a name entered: its folded form is there.
    const std::string sFolded = platform::ToLowerAscii(std::string(sName));
    if (sFolded == sName)
        return kNoName;
    const std::uint32_t nFoldedHash = HashName(sFolded);
    std::lock_guard<CNameTableLock> lock(s_mutex);
    return FindLocked(sFolded, nFoldedHash);
}

std::size_t CXmlNameTable::GetNameCount()
{
    std::lock_guard<CNameTableLock> lock(s_mutex);
    return s_nNames;
}

std::size_t CXmlNameTable::GetUserCount() { return s_nUsers.load(); }
