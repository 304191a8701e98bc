#include "XmlNameTable.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>

#include "AsciiText.h"

namespace {

// Everything is constant-initialised and needs no destructor, so that elements destroyed while
// the library is unloaded (static ones among them) find the table in a usable state.
constinit std::mutex s_mutex;
constinit std::size_t s_nUsers = 0;
// Open addressing over the entries' numbers (kNoName = free), at most half full.
constinit std::uint32_t* s_pSlots = nullptr;
constinit std::size_t s_nSlotMask = 0;
constinit std::uint32_t s_nNames = 0;

std::uint32_t HashName(std::string_view sName)
{
    const std::size_t nHash = std::hash<std::string_view>{}(sName);
    return static_cast<std::uint32_t>(nHash ^ (nHash >> 32));
}

}  // namespace

constinit CXmlNameTable::CEntry* CXmlNameTable::s_apSegments[CXmlNameTable::kSegments] = {};

void CXmlNameTable::ReleaseUsers(std::size_t nUsers)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_nUsers -= nUsers;
    if (s_nUsers == 0)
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
    if (s_nNames >= kNoName - 1)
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
    std::size_t i = nHash & s_nSlotMask;
    while (s_pSlots[i] != kNoName)
        i = (i + 1) & s_nSlotMask;
    s_pSlots[i] = nName;
    return nName;
}

std::uint32_t CXmlNameTable::InternForNewUser(std::string_view sName)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const std::uint32_t nName = InternLocked(sName);
    ++s_nUsers;
    return nName;
}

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
    const std::uint32_t nHash = HashName(sName);
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        const std::uint32_t nName = FindLocked(sName, nHash);
        if (nName != kNoName)
            return Entry(nName).nFolded;
    }
    // Another spelling of a name entered: its folded form is there.
    const std::string sFolded = platform::ToLowerAscii(std::string(sName));
    if (sFolded == sName)
        return kNoName;
    const std::uint32_t nFoldedHash = HashName(sFolded);
    std::lock_guard<std::mutex> lock(s_mutex);
    return FindLocked(sFolded, nFoldedHash);
}

std::size_t CXmlNameTable::GetNameCount()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_nNames;
}

std::size_t CXmlNameTable::GetUserCount()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_nUsers;
}
