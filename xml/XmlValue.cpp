#include "XmlValue.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

// ---------------------------------------------------------------------------------------------
// The arena

namespace {

// Blocks double from 4 KB up to 1 MB; a text of more than a quarter of a block gets a block of
// its own, so that little of a block is left unused.
constexpr std::size_t kMaxBlockSize = std::size_t{1} << 20;

}  // namespace

CXmlArena::~CXmlArena()
{
    while (m_pBlocks) {
        CBlock* pNext = m_pBlocks->pNext;
        ::operator delete(m_pBlocks);
        m_pBlocks = pNext;
    }
}

char* CXmlArena::AllocAligned(std::size_t nSize, std::size_t nAlign)
{
    const std::size_t nPad = (nAlign - reinterpret_cast<std::uintptr_t>(m_pNext) % nAlign) % nAlign;
    if (m_pNext && static_cast<std::size_t>(m_pEnd - m_pNext) >= nPad + nSize) {
        char* p = m_pNext + nPad;
        m_pNext = p + nSize;
        m_nUsed += nPad + nSize;
        return p;
    }
    // A new block: room for the padding as well, wherever it begins.
    char* p = Alloc(nSize + nAlign - 1);
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + nAlign - 1) & ~std::uintptr_t{nAlign - 1});
}

char* CXmlArena::Alloc(std::size_t nSize)
{
    if (static_cast<std::size_t>(m_pEnd - m_pNext) < nSize) {
        if (nSize > m_nNextBlockSize / 4) {
            // Its own block, behind the current one, which stays in use.
            auto* pBlock = static_cast<CBlock*>(::operator new(sizeof(CBlock) + nSize));
            if (m_pBlocks) {
                pBlock->pNext = m_pBlocks->pNext;
                m_pBlocks->pNext = pBlock;
            } else {
                pBlock->pNext = nullptr;
                m_pBlocks = pBlock;
            }
            ++m_nBlocks;
            m_nUsed += nSize;
            return reinterpret_cast<char*>(pBlock + 1);
        }
        auto* pBlock = static_cast<CBlock*>(::operator new(sizeof(CBlock) + m_nNextBlockSize));
        pBlock->pNext = m_pBlocks;
        m_pBlocks = pBlock;
        ++m_nBlocks;
        m_pNext = reinterpret_cast<char*>(pBlock + 1);
        m_pEnd = m_pNext + m_nNextBlockSize;
        m_nNextBlockSize = std::min(m_nNextBlockSize * 2, kMaxBlockSize);
    }
    char* p = m_pNext;
    m_pNext += nSize;
    m_nUsed += nSize;
    return p;
}

void CXmlArena::Adopt(CXmlArena& other)
{
    if (!other.m_pBlocks)
        return;
    // The other's blocks go behind this one's current block, which stays the one to carve from.
    CBlock* pLast = other.m_pBlocks;
    while (pLast->pNext)
        pLast = pLast->pNext;
    if (m_pBlocks) {
        pLast->pNext = m_pBlocks->pNext;
        m_pBlocks->pNext = other.m_pBlocks;
    } else {
        m_pBlocks = other.m_pBlocks;
        m_pNext = other.m_pNext;
        m_pEnd = other.m_pEnd;
        m_nNextBlockSize = other.m_nNextBlockSize;
    }
    m_nBlocks += other.m_nBlocks;
    m_nUsed += other.m_nUsed;
    m_nDead += other.m_nDead;
    other.m_pBlocks = nullptr;
    other.m_pNext = other.m_pEnd = nullptr;
    other.m_nBlocks = other.m_nUsed = other.m_nDead = 0;
}

void CXmlArena::Swap(CXmlArena& other) noexcept
{
    std::swap(m_pBlocks, other.m_pBlocks);
    std::swap(m_pNext, other.m_pNext);
    std::swap(m_pEnd, other.m_pEnd);
    std::swap(m_nNextBlockSize, other.m_nNextBlockSize);
    std::swap(m_nUsed, other.m_nUsed);
    std::swap(m_nDead, other.m_nDead);
    std::swap(m_nBlocks, other.m_nBlocks);
}

// ---------------------------------------------------------------------------------------------
// The value

void CXmlValue::FreeHeap() noexcept
{
    if (m_nSize > kInline && (Capacity() & kHeapBit))
        ::operator delete(Ptr());
}

std::size_t CXmlValue::Assign(std::string_view sText, CXmlArena* pArena)
{
    const std::size_t nSize = sText.size();
    if (nSize > kMaxSize)
        throw std::bad_alloc();
    char* pOld = m_nSize > kInline ? Ptr() : nullptr;
    const std::uint32_t nOldCapacity = pOld ? Capacity() : 0;
    char* pData;
    if (nSize <= kInline) {
        // From the old storage into the bytes that held its pointer: they do not overlap.
        if (nSize != 0)
            std::memmove(m_aData, sText.data(), nSize);
        m_aData[nSize] = '\0';
        pData = m_aData;
    } else if (pOld && nSize <= (nOldCapacity & ~kHeapBit)) {
        std::memmove(pOld, sText.data(), nSize);
        pOld[nSize] = '\0';
        m_nSize = static_cast<std::uint32_t>(nSize);
        ReplaceControlChars(pOld, nSize, ' ');
        return 0;
    } else {
        const bool bHeap = pArena == nullptr;
        pData = bHeap ? static_cast<char*>(::operator new(nSize + 1)) : pArena->Alloc(nSize + 1);
        std::memcpy(pData, sText.data(), nSize);
        pData[nSize] = '\0';
        // The new text is copied before the old storage goes: the text may be part of it.
        SetExternal(pData, static_cast<std::uint32_t>(nSize) | (bHeap ? kHeapBit : 0));
    }
    if (pOld && (nOldCapacity & kHeapBit))
        ::operator delete(pOld);
    m_nSize = static_cast<std::uint32_t>(nSize);
    ReplaceControlChars(pData, nSize, ' ');
    // A shared text (capacity 0) held no bytes of its own.
    return pOld && nOldCapacity != 0 && !(nOldCapacity & kHeapBit) ? std::size_t{nOldCapacity} + 1 : 0;
}

void CXmlValue::Unshare()
{
    auto* p = static_cast<char*>(::operator new (m_nSize + std::size_t{1}));
    std::memcpy(p, Ptr(), m_nSize);
    p[m_nSize] = '\0';
    SetExternal(p, m_nSize | kHeapBit);
}

void CXmlValue::MoveToHeap()
{
    if (!IsInArena())
        return;
    auto* p = static_cast<char*>(::operator new(m_nSize + 1));
    std::memcpy(p, Ptr(), m_nSize);
    p[m_nSize] = '\0';
    SetExternal(p, m_nSize | kHeapBit);
}

void CXmlValue::MoveToArena(CXmlArena* pTo)
{
    if (!IsInArena())
        return;
    if (!pTo) {
        MoveToHeap();
        return;
    }
    char* p = pTo->Alloc(m_nSize + 1);
    std::memcpy(p, Ptr(), m_nSize);
    p[m_nSize] = '\0';
    SetExternal(p, m_nSize);
}

void ReplaceControlChars(std::string& sText, char cReplace)
{
    ReplaceControlChars(sText.data(), sText.size(), cReplace);
}

void ReplaceControlChars(char* pText, std::size_t n, char cReplace)
{
    // Eight bytes at a time: only a word holding a byte below 0x20 is looked at byte by byte.
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t nWord;
            std::memcpy(&nWord, pText + i, 8);
            if (((nWord - 0x2020202020202020ULL) & ~nWord & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t nEnd = std::min(n, i + 8);
        for (; i < nEnd; ++i) {
            const auto uc = static_cast<unsigned char>(pText[i]);
            if (uc < 0x20 && uc != 0x09 && uc != 0x0A && uc != 0x0D)
                pText[i] = cReplace;
        }
    }
}
