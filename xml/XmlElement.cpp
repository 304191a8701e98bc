#include "XmlElement.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <memory_resource>
#include <new>
#include <span>
#include <utility>

#include "AsciiText.h"
#include "FixedAlloc.h"
#include "XmlNameTable.h"

namespace {

// The element pool: created when the library is loaded (constant-initialised, so it is ready
// before any static constructor runs) and released when it is unloaded.
constinit platform::CFixedAlloc s_poolElements(sizeof(CXmlElement), 1024);

// What an element costs: 80 bytes on 64-bit platforms (vtable, value, four links, the attributes
// and the children kept compactly, name, type), what the pool's aligned chunk of 72 took.
static_assert(sizeof(void*) != 8 || sizeof(CXmlElement) == 80);

// Dead arena bytes below this are left as they are; above it the arena is compacted once they
// are more than the live ones.
constexpr std::size_t kCompactThreshold = std::size_t{1} << 20;

// Lists shorter than this are searched by a plain scan.
constexpr std::size_t kIndexThreshold = 16;

// The bookkeeping of making elements of what a load kept compactly, on the stack up to this.
constexpr std::size_t kScratchBytes = 1024;

// The name table is held by the elements that stand alone (the roots of trees, made by a
// constructor or taken out by RemoveItem): each counts as a user, and the bit is set in its name
// number. An item holds it through its root, so the many items cost no count of their own.
constexpr std::uint32_t kHoldsNames = 0x80000000;
static_assert(CXmlNameTable::kMaxNames < kHoldsNames);

}  // namespace

// One entry per distinct name (the first item added under that name, owned), in one block with
// the list's header: one allocation per element with items, not two.
struct CXmlElement::CItems {
    // Entries by the number of their folded name, made once the list is long enough that a
    // linear scan per added item would make loading a wide file quadratic.
    std::unique_ptr<std::unordered_map<std::uint32_t, CXmlElement*>> pIndex;
    // The tree's arena for the items' long values (null: the heap), owned by the root's list.
    CXmlArena* pArena = nullptr;
    std::unique_ptr<CXmlArena> pOwnArena;
    std::uint32_t nSize = 0;
    std::uint32_t nCapacity = 0;

    CXmlElement** Entries() { return reinterpret_cast<CXmlElement**>(this + 1); }
    std::span<CXmlElement*> List() { return {Entries(), nSize}; }

    // A list with room for nCapacity entries. Throws std::bad_alloc.
    static std::unique_ptr<CItems> Make(std::size_t nCapacity)
    {
        // The entries follow the header, aligned; the header is 32 bytes on 64-bit platforms.
        static_assert(sizeof(CItems) % alignof(CXmlElement*) == 0);
        static_assert(sizeof(void*) != 8 || sizeof(CItems) == 32);
        if (nCapacity > UINT32_MAX)
            throw std::bad_alloc();
        void* p = ::operator new(sizeof(CItems) + nCapacity * sizeof(CXmlElement*));
        auto* pItems = new (p) CItems;
        pItems->nCapacity = static_cast<std::uint32_t>(nCapacity);
        return std::unique_ptr<CItems>(pItems);
    }
    // Room for nCapacity entries, the list moved into a larger block when needed; a failure
    // leaves it as it was.
    static void Reserve(std::unique_ptr<CItems>& pItems, std::size_t nCapacity)
    {
        if (nCapacity <= pItems->nCapacity)
            return;
        std::unique_ptr<CItems> pLarger = Make(nCapacity);
        std::memcpy(pLarger->Entries(), pItems->Entries(), pItems->nSize * sizeof(CXmlElement*));
        pLarger->nSize = pItems->nSize;
        pLarger->pIndex = std::move(pItems->pIndex);
        pLarger->pArena = pItems->pArena;
        pLarger->pOwnArena = std::move(pItems->pOwnArena);
        pItems = std::move(pLarger);
    }
    static void operator delete(void* p) { ::operator delete(p); }
};

std::span<CXmlElement* const> CXmlElement::Entries() const
{
    // Whoever walks the entries gets elements for all of them.
    if (m_pCompact)
        const_cast<CXmlElement*>(this)->MakeAttributeElements();
    if (m_pChildren)
        const_cast<CXmlElement*>(this)->MakeChildElements();
    if (!m_pItems)
        return {};
    return m_pItems->List();
}

std::span<CXmlElement* const> CXmlElement::ListEntries() const
{
    if (!m_pItems)
        return {};
    return m_pItems->List();
}

// ---------------------------------------------------------------------------------------------
// Attributes kept compactly

// 8 bytes: the value is found by its place, after the values of the attributes before it.
struct CXmlElement::CCompactAttribute {
    std::uint32_t nName;
    std::uint32_t nSize;
};

// The block's head; the attributes follow it, their values (each terminated) follow them, in
// the same order.
struct CXmlElement::CCompactBlock {
    std::uint32_t nCount;
    // The bytes of the block.
    std::uint32_t nBytes;

    CCompactAttribute* Attrs() { return reinterpret_cast<CCompactAttribute*>(this + 1); }
    const CCompactAttribute* Attrs() const { return reinterpret_cast<const CCompactAttribute*>(this + 1); }
    char* Text() { return reinterpret_cast<char*>(Attrs() + nCount); }
    const char* Text() const { return reinterpret_cast<const char*>(Attrs() + nCount); }
    // A block in nBytes taken from the arena at p, aligned.
    static CCompactBlock* At(char* p, std::uint32_t nCount, std::size_t nBytes)
    {
        auto* pBlock = reinterpret_cast<CCompactBlock*>(p);
        pBlock->nCount = nCount;
        pBlock->nBytes = static_cast<std::uint32_t>(nBytes);
        return pBlock;
    }
    // The bytes of the attributes and their values after the head.
    std::size_t PayloadBytes()
    {
        std::size_t n = nCount * sizeof(CCompactAttribute);
        for (std::uint32_t i = 0; i < nCount; ++i)
            n += Attrs()[i].nSize + std::size_t{1};
        return n;
    }
    static constexpr std::size_t Bytes(std::size_t nCount, std::size_t nText)
    {
        return sizeof(CCompactBlock) + nCount * sizeof(CCompactAttribute) + nText;
    }
};

// One childless item with attributes only; its attributes' block follows it in the arena.
struct CXmlElement::CCompactChild {
    CCompactChild* pNext;
    std::uint32_t nName;
    // The list's entries when it was read: where the head of its name's chain goes among them.
    std::uint32_t nSlot;

    // Its attributes, right behind it (none when the count is 0).
    CCompactBlock* Attrs() { return reinterpret_cast<CCompactBlock*>(this + 1); }
    const CCompactBlock* Attrs() const { return reinterpret_cast<const CCompactBlock*>(this + 1); }
    // The bytes of the child with its attributes.
    std::size_t Bytes() const { return sizeof(CCompactChild) + Attrs()->nBytes; }
};

struct CXmlElement::CCompactChildren {
    CCompactChild* pFirst;
    CCompactChild* pLast;
    // The arena bytes of the head, the children and their blocks.
    std::size_t nBytes;
    std::uint32_t nCount;
    // Entries put before the list's since the children were read (the attributes kept
    // compactly made elements): added to every slot.
    std::uint32_t nOffset;
    // The folded names of the children, so that a look-up of another name (most of them) is
    // answered without a walk; past kNames of them, every look-up walks.
    static constexpr std::uint32_t kNames = 3;
    std::uint32_t nNames;
    std::uint32_t anNames[kNames];

    bool MayHave(std::uint32_t nFolded) const
    {
        if (nNames > kNames)
            return true;
        for (std::uint32_t i = 0; i < nNames; ++i) {
            if (anNames[i] == nFolded)
                return true;
        }
        return false;
    }
};

std::size_t CXmlElement::CompactBytes() const { return m_pCompact ? m_pCompact->nBytes : 0; }

std::size_t CXmlElement::CompactBlockBytes(std::span<const CLoadedAttribute> attrs)
{
    std::size_t nText = 0;
    for (const CLoadedAttribute& attr : attrs) {
        if (attr.sValue.size() > CXmlValue::kMaxSize)
            throw std::bad_alloc();
        nText += attr.sValue.size() + 1;
    }
    const std::size_t nBytes = CCompactBlock::Bytes(attrs.size(), nText);
    if (nBytes > UINT32_MAX)
        throw std::bad_alloc();
    return nBytes;
}

CXmlElement::CCompactBlock* CXmlElement::MakeCompactBlock(CXmlArena& arena, std::span<const CLoadedAttribute> attrs,
                                                          const CCompactBlock* pLike)
{
    if (attrs.empty())
        return nullptr;
    const std::size_t nBytes = CompactBlockBytes(attrs);
    return FillCompactBlock(arena.AllocAligned(nBytes, alignof(CCompactBlock)), nBytes, attrs, pLike);
}

CXmlElement::CCompactBlock* CXmlElement::FillCompactBlock(char* p, std::size_t nBytes,
                                                          std::span<const CLoadedAttribute> attrs,
                                                          const CCompactBlock* pLike)
{
    CCompactBlock* pBlock = CCompactBlock::At(p, static_cast<std::uint32_t>(attrs.size()), nBytes);
    CCompactAttribute* pAttrs = pBlock->Attrs();
    char* pText = pBlock->Text();
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        const std::string_view sValue = attrs[i].sValue;
        std::memcpy(pText, sValue.data(), sValue.size());
        if (!attrs[i].bClean)
            ReplaceControlChars(pText, sValue.size(), ' ');
        pText[sValue.size()] = '\0';
        // A name the loader has entered already is taken as it is. Siblings of one name mostly
        // have the same attributes in the same order: their names are compared, not looked up.
        std::uint32_t nName = attrs[i].nName;
        if (nName == CXmlNameTable::kNoName) {
            if (pLike && i < pLike->nCount && CXmlNameTable::NameOf(pLike->Attrs()[i].nName) == attrs[i].sName)
                nName = pLike->Attrs()[i].nName;
            else
                nName = CXmlNameTable::Intern(attrs[i].sName);
        }
        pAttrs[i] = {nName, static_cast<std::uint32_t>(sValue.size())};
        pText += sValue.size() + 1;
    }
    return pBlock;
}

const char* CXmlElement::FindInBlock(const CCompactBlock* pBlock, std::uint32_t nFolded, std::size_t* pnSize)
{
    if (!pBlock)
        return nullptr;
    const std::uint32_t nCount = pBlock->nCount;
    const CCompactAttribute* pAttrs = pBlock->Attrs();
    const char* pValue = pBlock->Text();
    for (std::uint32_t i = 0; i < nCount; ++i) {
        if (CXmlNameTable::FoldedOf(pAttrs[i].nName) == nFolded) {
            if (pnSize)
                *pnSize = pAttrs[i].nSize;
            return pValue;
        }
        pValue += pAttrs[i].nSize + std::size_t{1};
    }
    return nullptr;
}

void CXmlElement::SetLoadedAttributes(std::span<const CLoadedAttribute> attrs)
{
    if (attrs.empty())
        return;
    // A root needs its list for the tree's arena; an element inside a tree uses its parent's and
    // needs no list of its own for attributes kept compactly.
    if (!m_pItems && (m_nName & kHoldsNames))
        m_pItems = MakeItems(0);
    CXmlArena* pArena = m_pItems ? m_pItems->pArena : TreeArena();
    if (!pArena || (m_pItems && m_pItems->nSize != 0) || m_pCompact || attrs.size() > UINT32_MAX / 64) {
        ReserveItems(attrs.size());
        for (const CLoadedAttribute& attr : attrs)
            AddItem(attr.sName, attr.sValue, XIT_ATTRIBUTE);
        return;
    }
    m_pCompact = MakeCompactBlock(*pArena, attrs, nullptr);
}

const char* CXmlElement::FindCompact(std::uint32_t nFolded, std::size_t* pnSize) const
{
    return FindInBlock(m_pCompact, nFolded, pnSize);
}

void CXmlElement::FindChainHeads(std::span<const std::unique_ptr<CXmlElement>> made,
                                 std::pmr::vector<std::size_t>& heads, std::pmr::vector<std::size_t>& headOf)
{
    heads.reserve(made.size());
    headOf.assign(made.size(), 0);
    std::unordered_map<std::uint32_t, std::size_t> byName;
    const bool bMany = made.size() > kIndexThreshold;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const std::uint32_t nFolded = made[i]->FoldedName();
        std::size_t nHead = i;
        if (bMany) {
            nHead = byName.emplace(nFolded, i).first->second;
        } else {
            for (std::size_t h : heads) {
                if (made[h]->FoldedName() == nFolded) {
                    nHead = h;
                    break;
                }
            }
        }
        headOf[i] = nHead;
        if (nHead == i)
            heads.push_back(i);
    }
}

void CXmlElement::ChainMade(std::span<std::unique_ptr<CXmlElement>> made, std::span<const std::size_t> headOf) noexcept
{
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (headOf[i] != i) {
            CXmlElement* pHead = made[headOf[i]].get();
            pHead->ChainTail()->m_pSibling = made[i].get();
            pHead->m_pChainTail = made[i].get();
        }
    }
    for (auto& pMade : made)
        pMade.release();
}

void CXmlElement::MakeAttributeElements()
{
    if (!m_pCompact)
        return;
    if (!m_pItems)
        m_pItems = MakeItems(0);
    const std::span<const CCompactAttribute> attrs(m_pCompact->Attrs(), m_pCompact->nCount);
    CXmlArena* pArena = m_pItems->pArena;
    // Everything that can fail first: the elements, the room in the list, the index. The few
    // attributes of most elements need no heap for the bookkeeping.
    alignas(std::max_align_t) std::byte buffer[kScratchBytes];
    std::pmr::monotonic_buffer_resource scratch(buffer, sizeof(buffer));
    std::pmr::vector<std::unique_ptr<CXmlElement>> made(&scratch);
    made.reserve(attrs.size());
    const char* pValue = m_pCompact->Text();
    for (const CCompactAttribute& attr : attrs) {
        made.emplace_back(new CXmlElement(this, attr.nName, std::string_view(pValue, attr.nSize), pArena));
        pValue += attr.nSize + std::size_t{1};
    }
    // The first of each name heads its chain.
    std::pmr::vector<std::size_t> heads(&scratch);
    std::pmr::vector<std::size_t> headOf(&scratch);
    FindChainHeads(made, heads, headOf);
    CItems::Reserve(m_pItems, std::size_t{m_pItems->nSize} + heads.size());
    std::unique_ptr<std::unordered_map<std::uint32_t, CXmlElement*>> pIndex;
    const std::size_t nTotal = std::size_t{m_pItems->nSize} + heads.size();
    if (nTotal >= kIndexThreshold) {
        pIndex = std::make_unique<std::unordered_map<std::uint32_t, CXmlElement*>>();
        pIndex->reserve(nTotal * 2);
        for (std::size_t h : heads)
            pIndex->emplace(made[h]->FoldedName(), made[h].get());
        for (CXmlElement* pXI : m_pItems->List())
            pIndex->emplace(pXI->FoldedName(), pXI);
    }

    // Nothing fails from here on.
    CItems& items = *m_pItems;
    CXmlElement** pEntries = items.Entries();
    std::memmove(pEntries + heads.size(), pEntries, items.nSize * sizeof(CXmlElement*));
    for (std::size_t k = 0; k < heads.size(); ++k)
        pEntries[k] = made[heads[k]].get();
    items.nSize = static_cast<std::uint32_t>(nTotal);
    items.pIndex = std::move(pIndex);
    ChainMade(made, headOf);
    if (pArena)
        pArena->GiveUp(CompactBytes());
    m_pCompact = nullptr;
    // The children kept compactly go behind the entries that came before the list's.
    if (m_pChildren)
        m_pChildren->nOffset += static_cast<std::uint32_t>(heads.size());
}

void CXmlElement::MakeAttributeElementsBelow(CXmlElement* pTop)
{
    std::vector<CXmlElement*> stack{pTop};
    while (!stack.empty()) {
        CXmlElement* pXI = stack.back();
        stack.pop_back();
        pXI->MakeChildElements();
        pXI->MakeAttributeElements();
        if (!pXI->m_pItems)
            continue;
        for (CXmlElement* pEntry : pXI->ListEntries()) {
            for (CXmlElement* pMember = pEntry; pMember; pMember = pMember->m_pSibling)
                stack.push_back(pMember);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Children kept compactly

bool CXmlElement::AddCompactChild(std::string_view sName, std::span<const CLoadedAttribute> attrs)
{
    if (sName.empty() || attrs.size() > UINT32_MAX / 64)
        return false;
    if (!m_pItems && (m_nName & kHoldsNames))
        m_pItems = MakeItems(0);
    CXmlArena* pArena = m_pItems ? m_pItems->pArena : TreeArena();
    if (!pArena)
        return false;
    // The last child kept so has the name mostly, and then no entry nor attribute has it: one
    // made since would have made the children elements.
    CCompactChild* pLast = m_pChildren ? m_pChildren->pLast : nullptr;
    std::uint32_t nName = 0;
    if (pLast && CXmlNameTable::NameOf(pLast->nName) == sName) {
        nName = pLast->nName;
    } else {
        nName = CXmlNameTable::Intern(sName);
        const std::uint32_t nFolded = CXmlNameTable::FoldedOf(nName);
        if (FindCompact(nFolded) || FindEntry(nFolded))
            return false;
        pLast = nullptr;
    }
    // What can fail first, so that a failure leaves the element as it was.
    const std::size_t nUsedBefore = pArena->GetUsedBytes();
    // The block right behind the child, aligned.
    static_assert(sizeof(CCompactChild) % alignof(CCompactBlock) == 0);
    const std::size_t nBlock = CompactBlockBytes(attrs);
    char* p = pArena->AllocAligned(sizeof(CCompactChild) + nBlock, alignof(CCompactChild));
    if (!m_pChildren) {
        auto* pHead = reinterpret_cast<CCompactChildren*>(
            pArena->AllocAligned(sizeof(CCompactChildren), alignof(CCompactChildren)));
        *pHead = {nullptr, nullptr, 0, 0, 0, 0, {}};
        m_pChildren = pHead;
    }
    if (!pLast) {
        CCompactChildren& children = *m_pChildren;
        const std::uint32_t nFolded = CXmlNameTable::FoldedOf(nName);
        if (children.nNames < CCompactChildren::kNames) {
            if (!children.MayHave(nFolded))
                children.anNames[children.nNames++] = nFolded;
        } else if (children.nNames == CCompactChildren::kNames && !children.MayHave(nFolded)) {
            ++children.nNames;
        }
    }
    auto* pChild = reinterpret_cast<CCompactChild*>(p);
    *pChild = {nullptr, nName, m_pItems ? m_pItems->nSize : 0};
    FillCompactBlock(p + sizeof(CCompactChild), nBlock, attrs, pLast ? pLast->Attrs() : nullptr);
    const std::size_t nBytes = pArena->GetUsedBytes() - nUsedBefore;
    CCompactChildren& children = *m_pChildren;
    if (children.pLast)
        children.pLast->pNext = pChild;
    else
        children.pFirst = pChild;
    children.pLast = pChild;
    children.nBytes += nBytes;
    ++children.nCount;
    return true;
}

const CXmlElement::CCompactChild* CXmlElement::FindCompactChild(std::uint32_t nFolded) const
{
    if (!m_pChildren || !m_pChildren->MayHave(nFolded))
        return nullptr;
    for (const CCompactChild* pChild = m_pChildren->pFirst; pChild; pChild = pChild->pNext) {
        if (CXmlNameTable::FoldedOf(pChild->nName) == nFolded)
            return pChild;
    }
    return nullptr;
}

std::size_t CXmlElement::ChildrenBytes() const { return m_pChildren ? m_pChildren->nBytes : 0; }

void CXmlElement::MakeChildElements()
{
    if (!m_pChildren)
        return;
    if (!m_pItems)
        m_pItems = MakeItems(0);
    const CCompactChildren& children = *m_pChildren;
    CXmlArena* pArena = m_pItems->pArena;
    // Everything that can fail first: the elements, their order among the entries, the room in
    // the list, the index.
    alignas(std::max_align_t) std::byte buffer[kScratchBytes];
    std::pmr::monotonic_buffer_resource scratch(buffer, sizeof(buffer));
    std::pmr::vector<std::unique_ptr<CXmlElement>> made(&scratch);
    made.reserve(children.nCount);
    std::pmr::vector<std::uint32_t> slots(&scratch);
    slots.reserve(children.nCount);
    std::size_t nBlockBytes = 0;
    for (const CCompactChild* pChild = children.pFirst; pChild; pChild = pChild->pNext) {
        made.emplace_back(new CXmlElement(this, pChild->nName, std::string_view(), pArena));
        slots.push_back(pChild->nSlot);
        if (pChild->Attrs()->nCount != 0)
            nBlockBytes += pChild->Attrs()->nBytes;
    }
    // The first of each name heads its chain (no entry of the list has the name).
    std::pmr::vector<std::size_t> heads(&scratch);
    std::pmr::vector<std::size_t> headOf(&scratch);
    FindChainHeads(made, heads, headOf);
    const std::size_t nOld = m_pItems->nSize;
    const std::size_t nTotal = nOld + heads.size();
    std::pmr::vector<CXmlElement*> merged(&scratch);
    merged.reserve(nTotal);
    {
        // Heads come in the order they were read, their slots in the same order.
        std::size_t k = 0;
        const std::span<CXmlElement*> lstOld = m_pItems->List();
        for (std::size_t i = 0; i <= nOld; ++i) {
            while (k < heads.size() && (i == nOld || std::size_t{slots[heads[k]]} + children.nOffset <= i))
                merged.push_back(made[heads[k++]].get());
            if (i < nOld)
                merged.push_back(lstOld[i]);
        }
    }
    CItems::Reserve(m_pItems, nTotal);
    std::unique_ptr<std::unordered_map<std::uint32_t, CXmlElement*>> pIndex;
    if (nTotal >= kIndexThreshold) {
        pIndex = std::make_unique<std::unordered_map<std::uint32_t, CXmlElement*>>();
        pIndex->reserve(nTotal * 2);
        for (CXmlElement* pXI : merged)
            pIndex->emplace(pXI->FoldedName(), pXI);
    }

    // Nothing fails from here on.
    std::size_t i = 0;
    for (CCompactChild* pChild = children.pFirst; pChild; pChild = pChild->pNext, ++i) {
        made[i]->m_nType = XIT_ELEMENT;
        if (pChild->Attrs()->nCount != 0)
            made[i]->m_pCompact = pChild->Attrs();
    }
    CItems& items = *m_pItems;
    std::memcpy(items.Entries(), merged.data(), nTotal * sizeof(CXmlElement*));
    items.nSize = static_cast<std::uint32_t>(nTotal);
    items.pIndex = std::move(pIndex);
    ChainMade(made, headOf);
    // The blocks of the attributes are the elements' now.
    if (pArena)
        pArena->GiveUp(children.nBytes - nBlockBytes);
    m_pChildren = nullptr;
}

CXmlItemCursor::CXmlItemCursor(const CXmlElement* pParent, const char* szName,
                               std::initializer_list<const char*> valueNames)
    : m_valueNames(szName ? pParent : nullptr, valueNames)
{
    // The table is looked at only while an element holds it.
    if (!pParent || !szName)
        return;
    m_nFolded = CXmlNameTable::FindFolded(szName);
    if (m_nFolded == CXmlNameTable::kNoName)
        return;
    m_pChild = pParent->FindCompactChild(m_nFolded);
    if (!m_pChild)
        m_pElement = pParent->GetItem(szName);
}

void CXmlItemCursor::Next()
{
    if (m_pElement) {
        m_pElement = m_pElement->GetSibling();
        return;
    }
    if (!m_pChild)
        return;
    do
        m_pChild = m_pChild->pNext;
    while (m_pChild && CXmlNameTable::FoldedOf(m_pChild->nName) != m_nFolded);
}

const char* CXmlItemCursor::FindItemValue(const char* szName, std::size_t* pnLength) const
{
    if (m_pElement)
        return m_pElement->FindItemValue(szName, nullptr, pnLength);
    if (!m_pChild || !szName)
        return nullptr;
    const std::uint32_t nFolded = CXmlNameTable::FindFolded(szName);
    if (nFolded == CXmlNameTable::kNoName)
        return nullptr;
    return CXmlElement::FindInBlock(m_pChild->Attrs(), nFolded, pnLength);
}

const char* CXmlItemCursor::GetValue(std::size_t nIndex, std::size_t* pnLength) const
{
    if (nIndex >= m_valueNames.m_nCount)
        return nullptr;
    const std::uint32_t nFolded = m_valueNames.m_anFolded[nIndex];
    if (nFolded == CXmlNameTable::kNoName)
        return nullptr;
    if (m_pElement)
        return m_pElement->FindItemValue(nFolded, pnLength);
    if (!m_pChild)
        return nullptr;
    return CXmlElement::FindInBlock(m_pChild->Attrs(), nFolded, pnLength);
}

const char* CXmlElement::FindItemValue(const char* szName, const char* szSubName, std::size_t* pnLength) const
{
    if (!szName || (!m_pItems && !m_pCompact && !m_pChildren))
        return nullptr;
    const std::uint32_t nFolded = CXmlNameTable::FindFolded(szName);
    if (nFolded == CXmlNameTable::kNoName)
        return nullptr;
    const bool bSub = szSubName && *szSubName;
    if (const char* pValue = FindCompact(nFolded, pnLength)) {
        // An attribute holds no items.
        return bSub ? nullptr : pValue;
    }
    if (m_pChildren) {
        if (const CCompactChild* pChild = FindCompactChild(nFolded)) {
            // A child kept compactly has no text, and attributes only.
            if (!bSub) {
                if (pnLength)
                    *pnLength = 0;
                return "";
            }
            const std::uint32_t nSubFolded = CXmlNameTable::FindFolded(szSubName);
            return nSubFolded == CXmlNameTable::kNoName ? nullptr
                                                        : FindInBlock(pChild->Attrs(), nSubFolded, pnLength);
        }
    }
    const CXmlElement* pXI = FindEntry(nFolded);
    if (!pXI)
        return nullptr;
    if (bSub)
        return pXI->FindItemValue(szSubName, nullptr, pnLength);
    if (pnLength)
        *pnLength = pXI->m_value.Size();
    return pXI->ValueCStr();
}

void CXmlElement::FindItemValues(const CXmlValueNames& names, const char** pValues, std::size_t* pnLengths) const
{
    const std::size_t nCount = names.m_nCount;
    std::size_t nLeft = 0;
    bool abDone[CXmlValueNames::kMaxNames];
    for (std::size_t i = 0; i < nCount; ++i) {
        pValues[i] = nullptr;
        pnLengths[i] = 0;
        abDone[i] = names.m_anFolded[i] == CXmlNameTable::kNoName;
        nLeft += abDone[i] ? 0 : 1;
    }
    // The attributes kept compactly come first, and the first of a name counts.
    if (m_pCompact) {
        const CCompactAttribute* pAttrs = m_pCompact->Attrs();
        const char* pValue = m_pCompact->Text();
        for (std::uint32_t a = 0; a < m_pCompact->nCount && nLeft != 0; ++a) {
            const std::uint32_t nFolded = CXmlNameTable::FoldedOf(pAttrs[a].nName);
            for (std::size_t i = 0; i < nCount; ++i) {
                if (!abDone[i] && names.m_anFolded[i] == nFolded) {
                    pValues[i] = pValue;
                    pnLengths[i] = pAttrs[a].nSize;
                    abDone[i] = true;
                    --nLeft;
                }
            }
            pValue += pAttrs[a].nSize + std::size_t{1};
        }
    }
    for (std::size_t i = 0; i < nCount && nLeft != 0; ++i) {
        if (abDone[i])
            continue;
        --nLeft;
        const std::uint32_t nFolded = names.m_anFolded[i];
        if (FindCompactChild(nFolded)) {
            // A child kept compactly has no text.
            pValues[i] = "";
        } else if (const CXmlElement* pXI = FindEntry(nFolded)) {
            pValues[i] = pXI->ValueCStr();
            pnLengths[i] = pXI->m_value.Size();
        }
    }
}

CXmlValueNames::CXmlValueNames(const CXmlElement* pHolder, std::initializer_list<const char*> names)
{
    for (const char* szName : names) {
        if (m_nCount == kMaxNames)
            break;
        // The table is looked at only while an element holds it.
        m_anFolded[m_nCount++] = pHolder && szName ? CXmlNameTable::FindFolded(szName) : CXmlNameTable::kNoName;
    }
}

const char* CXmlElement::FindItemValue(std::uint32_t nFolded, std::size_t* pnLength) const
{
    if (const char* pValue = FindCompact(nFolded, pnLength))
        return pValue;
    if (FindCompactChild(nFolded)) {
        // A child kept compactly has no text.
        if (pnLength)
            *pnLength = 0;
        return "";
    }
    const CXmlElement* pXI = FindEntry(nFolded);
    if (!pXI)
        return nullptr;
    if (pnLength)
        *pnLength = pXI->m_value.Size();
    return pXI->ValueCStr();
}

// ---------------------------------------------------------------------------------------------
// Construction and clearing

CXmlElement::CXmlElement(CXmlElement* pParent, const char* szName, const char* szValue, int nType)
    : m_pParent(pParent), m_pSibling(nullptr), m_pChainTail(nullptr),
      m_nName(CXmlNameTable::InternForNewUser(szName ? std::string_view(szName) : std::string_view()) | kHoldsNames),
      m_nType(nType)
{
    try {
        SetValue(szValue);
    } catch (...) {
        CXmlNameTable::ReleaseUsers(1);
        throw;
    }
}

CXmlElement::CXmlElement(CXmlElement* pParent, std::string_view sName, std::string_view sValue, int nType,
                         CXmlArena* pArena)
    : m_pParent(pParent), m_pSibling(nullptr), m_pChainTail(nullptr), m_nName(0), m_nType(nType)
{
    m_value.Assign(sValue, pArena);
    // An item about to be attached: its parent holds the table.
    m_nName = CXmlNameTable::Intern(sName);
}

CXmlElement::CXmlElement(CXmlElement* pParent, std::uint32_t nName, std::string_view sValue, CXmlArena* pArena)
    : m_pParent(pParent), m_pSibling(nullptr), m_pChainTail(nullptr), m_nName(nName), m_nType(XIT_ATTRIBUTE)
{
    m_value.Assign(sValue, pArena);
}

CXmlElement::~CXmlElement()
{
    Reset();
    // The last use of the name: the last element holding the table frees it.
    if (m_nName & kHoldsNames)
        CXmlNameTable::ReleaseUsers(1);
}

const std::string& CXmlElement::Name() const { return CXmlNameTable::NameOf(m_nName & ~kHoldsNames); }

std::uint32_t CXmlElement::FoldedName() const { return CXmlNameTable::FoldedOf(m_nName & ~kHoldsNames); }

std::unique_ptr<CXmlElement::CItems> CXmlElement::MakeItems(std::size_t nCapacity) const
{
    std::unique_ptr<CItems> pItems = CItems::Make(nCapacity);
    if (m_nName & kHoldsNames) {
        pItems->pOwnArena = std::make_unique<CXmlArena>();
        pItems->pArena = pItems->pOwnArena.get();
    } else {
        pItems->pArena = TreeArena();
    }
    return pItems;
}

CXmlArena* CXmlElement::TreeArena() const
{
    if ((m_nName & kHoldsNames) || !m_pParent || !m_pParent->m_pItems)
        return nullptr;
    return m_pParent->m_pItems->pArena;
}

std::vector<CXmlElement*> CXmlElement::ListHolders(CXmlElement* pTop)
{
    std::vector<CXmlElement*> holders;
    std::vector<CXmlElement*> stack{pTop};
    while (!stack.empty()) {
        CXmlElement* pXI = stack.back();
        stack.pop_back();
        if (!pXI->m_pItems)
            continue;
        holders.push_back(pXI);
        for (CXmlElement* pEntry : pXI->ListEntries()) {
            for (CXmlElement* pMember = pEntry; pMember; pMember = pMember->m_pSibling)
                stack.push_back(pMember);
        }
    }
    return holders;
}

void CXmlElement::LeaveArena(CXmlElement* pTop)
{
    CXmlArena* pArena = pTop->TreeArena();
    if (!pArena)
        return;
    // Values kept compactly in the arena become elements, whose values can move to the heap.
    MakeAttributeElementsBelow(pTop);
    // Copied first (which may fail, leaving some on the heap and the rest where they were),
    // then the lists let go.
    const std::vector<CXmlElement*> holders = ListHolders(pTop);
    std::size_t nBytes = pTop->m_value.ArenaBytes();
    pTop->m_value.MoveToHeap();
    for (CXmlElement* pHolder : holders) {
        for (CXmlElement* pEntry : pHolder->Entries()) {
            for (CXmlElement* pMember = pEntry; pMember; pMember = pMember->m_pSibling) {
                nBytes += pMember->m_value.ArenaBytes();
                pMember->m_value.MoveToHeap();
            }
        }
    }
    for (CXmlElement* pHolder : holders)
        pHolder->m_pItems->pArena = nullptr;
    pArena->GiveUp(nBytes);
}

void CXmlElement::CompactArena(CXmlElement* pRoot)
{
    CXmlArena* pArena = pRoot->m_pItems ? pRoot->m_pItems->pArena : nullptr;
    if (!pArena)
        return;
    CXmlArena fresh;
    try {
        auto moveCompact = [&fresh](CXmlElement* pXI) {
            if (!pXI->m_pCompact)
                return;
            const std::uint32_t nCount = pXI->m_pCompact->nCount;
            const std::uint32_t nBytes = pXI->m_pCompact->nBytes;
            const CCompactAttribute* pOld = pXI->m_pCompact->Attrs();
            const char* pOldText = pXI->m_pCompact->Text();
            CCompactBlock* pBlock =
                CCompactBlock::At(fresh.AllocAligned(nBytes, alignof(CCompactBlock)), nCount, nBytes);
            CCompactAttribute* pAttrs = pBlock->Attrs();
            char* pText = pBlock->Text();
            std::size_t nText = 0;
            for (std::uint32_t i = 0; i < nCount; ++i) {
                pAttrs[i] = pOld[i];
                nText += pOld[i].nSize + std::size_t{1};
            }
            std::memcpy(pText, pOldText, nText);
            pXI->m_pCompact = pBlock;
        };
        auto moveChildren = [&fresh](CXmlElement* pXI) {
            if (!pXI->m_pChildren)
                return;
            const std::size_t nUsedBefore = fresh.GetUsedBytes();
            const CCompactChildren& old = *pXI->m_pChildren;
            auto* pHead = reinterpret_cast<CCompactChildren*>(
                fresh.AllocAligned(sizeof(CCompactChildren), alignof(CCompactChildren)));
            *pHead = old;
            pHead->pFirst = pHead->pLast = nullptr;
            for (const CCompactChild* pOld = old.pFirst; pOld; pOld = pOld->pNext) {
                auto* pChild =
                    reinterpret_cast<CCompactChild*>(fresh.AllocAligned(pOld->Bytes(), alignof(CCompactChild)));
                std::memcpy(static_cast<void*>(pChild), pOld, pOld->Bytes());
                pChild->pNext = nullptr;
                (pHead->pLast ? pHead->pLast->pNext : pHead->pFirst) = pChild;
                pHead->pLast = pChild;
            }
            pHead->nBytes = fresh.GetUsedBytes() - nUsedBefore;
            pXI->m_pChildren = pHead;
        };
        for (CXmlElement* pHolder : ListHolders(pRoot)) {
            for (CXmlElement* pEntry : pHolder->ListEntries()) {
                for (CXmlElement* pMember = pEntry; pMember; pMember = pMember->m_pSibling) {
                    pMember->m_value.MoveToArena(&fresh);
                    // An element without a list of its own is no holder: its attributes here.
                    if (!pMember->m_pItems) {
                        moveCompact(pMember);
                        moveChildren(pMember);
                    }
                }
            }
            moveCompact(pHolder);
            moveChildren(pHolder);
        }
        pArena->Swap(fresh);
    } catch (const std::bad_alloc&) {
        // Some values moved, the others not: both sets of blocks stay.
        pArena->Adopt(fresh);
    }
}

void CXmlElement::SwapItems(CXmlElement& other) noexcept
{
    std::swap(m_pItems, other.m_pItems);
    std::swap(m_pCompact, other.m_pCompact);
    std::swap(m_pChildren, other.m_pChildren);
    for (CXmlElement* pOwner : {this, &other}) {
        for (CXmlElement* pEntry : pOwner->ListEntries()) {
            for (CXmlElement* pMember = pEntry; pMember; pMember = pMember->m_pSibling)
                pMember->m_pParent = pOwner;
        }
    }
}

char* CXmlElement::AllocInArena(std::size_t nSize)
{
    return m_pItems && m_pItems->pArena ? m_pItems->pArena->Alloc(nSize) : nullptr;
}

void CXmlElement::SetLoadedValue(std::string_view sValue)
{
    CXmlArena* pArena = TreeArena();
    const std::size_t nGivenUp = m_value.Assign(sValue, pArena);
    if (nGivenUp && pArena)
        pArena->GiveUp(nGivenUp);
}

void CXmlElement::Reset()
{
    // Deleting the rest of this node's chain makes it the last member of that chain.
    if (m_pSibling && m_pParent) {
        CXmlElement* pHead = m_pParent->FindEntry(FoldedName());
        if (pHead)
            pHead->m_pChainTail = (pHead == this) ? nullptr : this;
    }

    // Subtrees and chains are taken apart without recursion and without allocating (this runs
    // while an out-of-memory exception unwinds): the elements still to delete are linked
    // through their parent pointers, which they no longer need.
    CXmlElement* pPending = nullptr;
    auto defer = [&pPending](CXmlElement* pXI) {
        pXI->m_pParent = pPending;
        pPending = pXI;
    };
    for (CXmlElement* pXI : ListEntries())
        defer(pXI);
    if (m_pSibling)
        defer(m_pSibling);
    // The arena of the values deleted: a root's goes with its list, one inside a tree counts
    // what is left dead.
    CXmlArena* pArena = TreeArena();
    std::size_t nDead = pArena ? CompactBytes() + ChildrenBytes() : 0;
    m_pItems.reset();
    m_pCompact = nullptr;
    m_pChildren = nullptr;
    m_pSibling = nullptr;
    m_pChainTail = nullptr;
    m_nType = XIT_ELEMENT;

    // The chunks go back to the pool together, under one lock; items hold no count, and any
    // that does is released with the others.
    platform::CFixedAlloc::CBatch chunks;
    std::size_t nHolders = 0;
    while (pPending) {
        CXmlElement* pXI = pPending;
        pPending = pXI->m_pParent;
        for (CXmlElement* pChild : pXI->ListEntries())
            defer(pChild);
        // Read only while the arena is there: a root's went with its list.
        if (pArena)
            nDead += pXI->CompactBytes() + pXI->ChildrenBytes();
        if (pXI->m_pSibling)
            defer(pXI->m_pSibling);
        pXI->m_pItems.reset();
        pXI->m_pCompact = nullptr;
        pXI->m_pChildren = nullptr;
        pXI->m_pSibling = nullptr;
        pXI->m_pParent = nullptr;
        if (pXI->m_nName & kHoldsNames) {
            pXI->m_nName &= ~kHoldsNames;
            ++nHolders;
        }
        nDead += pXI->m_value.ArenaBytes();
        // What delete does, but for the chunk (heap elements all come from the pool).
        pXI->~CXmlElement();
        chunks.Add(pXI);
    }
    s_poolElements.FreeAndReleaseIfUnused(chunks);
    if (pArena && nDead != 0) {
        pArena->GiveUp(nDead);
        const std::size_t nDeadNow = pArena->GetDeadBytes();
        if (nDeadNow > kCompactThreshold && nDeadNow > pArena->GetUsedBytes() - nDeadNow) {
            CXmlElement* pRoot = this;
            while (pRoot->m_pParent && !(pRoot->m_nName & kHoldsNames))
                pRoot = pRoot->m_pParent;
            CompactArena(pRoot);
        }
    }
    // This element still holds the table (itself or through its root), so it stays.
    if (nHolders != 0)
        CXmlNameTable::ReleaseUsers(nHolders);
}

// ---------------------------------------------------------------------------------------------
// Lookup

CXmlElement* CXmlElement::FindEntry(std::uint32_t nFolded) const
{
    if (!m_pItems)
        return nullptr;
    if (const auto& pIndex = m_pItems->pIndex) {
        auto it = pIndex->find(nFolded);
        return it == pIndex->end() ? nullptr : it->second;
    }
    for (CXmlElement* pXI : m_pItems->List()) {
        if (pXI->FoldedName() == nFolded)
            return pXI;
    }
    return nullptr;
}

CXmlElement* CXmlElement::FindEntry(const char* szName) const
{
    // A name that no element has cannot match.
    if (!szName || (!m_pItems && !m_pCompact && !m_pChildren))
        return nullptr;
    const std::uint32_t nFolded = CXmlNameTable::FindFolded(szName);
    if (nFolded == CXmlNameTable::kNoName)
        return nullptr;
    // An attribute or a child kept compactly that is asked for becomes an element, with the
    // others of its kind.
    if (m_pCompact && FindCompact(nFolded))
        const_cast<CXmlElement*>(this)->MakeAttributeElements();
    else if (m_pChildren && FindCompactChild(nFolded))
        const_cast<CXmlElement*>(this)->MakeChildElements();
    return FindEntry(nFolded);
}

void CXmlElement::IndexInsert(CXmlElement* pEntry)
{
    auto& pIndex = m_pItems->pIndex;
    if (!pIndex) {
        if (m_pItems->nSize < kIndexThreshold)
            return;
        pIndex = std::make_unique<std::unordered_map<std::uint32_t, CXmlElement*>>();
        pIndex->reserve(std::size_t{m_pItems->nSize} * 2);
        for (CXmlElement* pXI : m_pItems->List())
            pIndex->emplace(pXI->FoldedName(), pXI);
        return;
    }
    (*pIndex)[pEntry->FoldedName()] = pEntry;
}

void CXmlElement::IndexErase(std::uint32_t nFolded)
{
    if (m_pItems && m_pItems->pIndex)
        m_pItems->pIndex->erase(nFolded);
}

CXmlElement* CXmlElement::GetItem(const char* szName, const char* szSubName) const
{
    CXmlElement* pXI = FindEntry(szName);
    if (pXI && szSubName && *szSubName)
        return pXI->FindEntry(szSubName);
    return pXI;
}

std::string CXmlElement::GetItemValue(const char* szName, const char* szSubName) const
{
    std::size_t nLength = 0;
    const char* pValue = FindItemValue(szName, szSubName, &nLength);
    return pValue ? std::string(pValue, nLength) : std::string();
}

int CXmlElement::GetItemValueI(const char* szName, const char* szSubName) const
{
    std::size_t nLength = 0;
    const char* pValue = FindItemValue(szName, szSubName, &nLength);
    return pValue ? ParseInt(std::string_view(pValue, nLength)) : 0;
}

CXmlElement* CXmlElement::FindItem(const char* szName, const char* szValue, BOOL bSearchItems)
{
    // Depth first: the node, then (when asked) each entry with its subtree and chain, then the
    // rest of the node's own chain with everything below it. An explicit stack keeps long
    // chains and deep trees off the call stack.
    struct CStep {
        CXmlElement* pXI;
        BOOL bItems;
    };
    // The name looked up once; one that no element has matches none.
    if (!szName)
        return nullptr;
    const std::uint32_t nFolded = CXmlNameTable::FindFolded(szName);
    if (nFolded == CXmlNameTable::kNoName)
        return nullptr;
    std::vector<CStep> stack;
    stack.push_back({this, bSearchItems});
    while (!stack.empty()) {
        CStep step = stack.back();
        stack.pop_back();
        CXmlElement* pXI = step.pXI;
        if (pXI->FoldedName() == nFolded && pXI->ValueMatches(szValue, FALSE))
            return pXI;
        if (pXI->m_pSibling)
            stack.push_back({pXI->m_pSibling, TRUE});
        if (step.bItems) {
            const std::span<CXmlElement* const> lstEntries = pXI->Entries();
            for (auto it = lstEntries.rbegin(); it != lstEntries.rend(); ++it)
                stack.push_back({*it, TRUE});
        }
    }
    return nullptr;
}

BOOL CXmlElement::NameMatches(const char* szName) const
{
    return szName && CXmlNameTable::FindFolded(szName) == FoldedName();
}

BOOL CXmlElement::ValueMatches(const char* szValue, BOOL bIgnoreCase) const
{
    if (!szValue)
        szValue = "";
    if (bIgnoreCase)
        return platform::EqualNoCaseAscii(Value(), szValue);
    return Value() == szValue;
}

// A position is the index of the entry plus one, so that null stays the end.
POSITION CXmlElement::GetFirstItemPos() const
{
    return !HasItems() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

CXmlElement* CXmlElement::GetNextItem(POSITION& pos) const
{
    if (!pos)
        return nullptr;
    std::size_t nIndex = reinterpret_cast<std::uintptr_t>(pos) - 1;
    const std::span<CXmlElement* const> lstEntries = Entries();
    if (nIndex >= lstEntries.size()) {
        pos = nullptr;
        return nullptr;
    }
    CXmlElement* pXI = lstEntries[nIndex];
    pos = (nIndex + 1 < lstEntries.size()) ? reinterpret_cast<POSITION>(std::uintptr_t{nIndex + 2}) : nullptr;
    return pXI;
}

BOOL CXmlElement::HasItems() const
{
    return m_pCompact != nullptr || m_pChildren != nullptr || (m_pItems && m_pItems->nSize != 0);
}

BOOL CXmlElement::IsAttribute(int nMaxAttribLen) const
{
    return m_nType == XIT_ATTRIBUTE && nMaxAttribLen >= 0 &&
           m_value.Size() <= static_cast<std::size_t>(nMaxAttribLen) && !HasItems();
}

// ---------------------------------------------------------------------------------------------
// Building

CXmlElement* CXmlElement::AddItem(const char* szName, const char* szValue, int nType)
{
    if (!szName || !*szName)
        return nullptr;
    return AddItem(std::string_view(szName), szValue ? std::string_view(szValue) : std::string_view(), nType);
}

CXmlElement* CXmlElement::AddItem(std::string_view sName, std::string_view sValue, int nType)
{
    if (sName.empty())
        return nullptr;
    // The list first, for its arena.
    if (!m_pItems)
        m_pItems = MakeItems(1);
    // Deleted again when there is no room in the list for it: a lost element would keep the
    // pool's blocks for as long as the library is loaded.
    std::unique_ptr<CXmlElement> pNew(new CXmlElement(this, sName, sValue, nType, m_pItems->pArena));
    Attach(pNew.get());
    return pNew.release();
}

CXmlElement* CXmlElement::AddLoadedItem(std::uint32_t nName)
{
    if (!m_pItems)
        m_pItems = MakeItems(1);
    std::unique_ptr<CXmlElement> pNew(new CXmlElement(this, nName, std::string_view(), m_pItems->pArena));
    pNew->m_nType = XIT_ELEMENT;
    Attach(pNew.get());
    return pNew.release();
}

CXmlElement* CXmlElement::AddItem(const char* szName, int nValue, int nType)
{
    return AddItem(szName, FormatInt(nValue).c_str(), nType);
}

CXmlElement* CXmlElement::AddItem(const char* szName, double dValue, int nType)
{
    return AddItem(szName, FormatDouble(dValue).c_str(), nType);
}

CXmlElement* CXmlElement::AddItem(CXmlElement* pXI)
{
    if (!pXI || pXI == this)
        return nullptr;
    // An element cannot hold one of its ancestors (only one with items can be one).
    if (pXI->HasItems()) {
        for (const CXmlElement* p = m_pParent; p; p = p->m_pParent) {
            if (p == pXI)
                return nullptr;
        }
    }
    // Its attributes kept compactly become elements first: their values move with elements.
    MakeAttributeElementsBelow(pXI);
    // Also when it already hangs here: appended a second time it would close its chain into a
    // loop, so it is taken out first and goes to the end like any other.
    if (pXI->m_pParent)
        pXI->m_pParent->RemoveItem(pXI);
    // A root's arena comes along: its blocks join this tree's, or, where this tree keeps its
    // values on the heap, its values move there. Everything that can fail comes first.
    if (!m_pItems)
        m_pItems = MakeItems(1);
    CXmlArena* pTarget = m_pItems->pArena;
    const std::vector<CXmlElement*> holders = ListHolders(pXI);
    CXmlArena* pOwn = pXI->m_pItems ? pXI->m_pItems->pOwnArena.get() : nullptr;
    if (pOwn && !pTarget) {
        for (CXmlElement* pHolder : holders) {
            for (CXmlElement* pEntry : pHolder->Entries()) {
                for (CXmlElement* pMember = pEntry; pMember; pMember = pMember->m_pSibling)
                    pMember->m_value.MoveToHeap();
            }
        }
    }
    Attach(pXI);
    if (pOwn && pTarget)
        pTarget->Adopt(*pOwn);
    if (pXI->m_pItems)
        pXI->m_pItems->pOwnArena.reset();
    for (CXmlElement* pHolder : holders)
        pHolder->m_pItems->pArena = pTarget;
    // Now an item: this element's root holds the table for it.
    if (pXI->m_nName & kHoldsNames) {
        pXI->m_nName &= ~kHoldsNames;
        CXmlNameTable::ReleaseUsers(1);
    }
    return pXI;
}

CXmlElement* CXmlElement::Attach(CXmlElement* pXI)
{
    pXI->m_pParent = this;

    CXmlElement* pLast = pXI;
    while (pLast->m_pSibling)
        pLast = pLast->m_pSibling;

    // An item of the name of an attribute kept compactly goes behind that attribute's element.
    if (m_pCompact && FindCompact(pXI->FoldedName()))
        MakeAttributeElements();
    else if (m_pChildren && FindCompactChild(pXI->FoldedName()))
        MakeChildElements();
    CXmlElement* pHead = FindEntry(pXI->FoldedName());
    if (pHead) {
        pHead->ChainTail()->m_pSibling = pXI;
        pHead->m_pChainTail = pLast;
        pXI->m_pChainTail = nullptr;
    } else {
        if (!m_pItems)
            m_pItems = MakeItems(1);
        else if (m_pItems->nSize == m_pItems->nCapacity)
            CItems::Reserve(m_pItems, std::max<std::size_t>(1, std::size_t{m_pItems->nCapacity} * 2));
        m_pItems->Entries()[m_pItems->nSize++] = pXI;
        try {
            IndexInsert(pXI);
        } catch (...) {
            // Not entered after all; the index is made anew by a later insertion.
            --m_pItems->nSize;
            m_pItems->pIndex.reset();
            throw;
        }
        pXI->m_pChainTail = (pLast == pXI) ? nullptr : pLast;
    }
    return pXI;
}

CXmlElement* CXmlElement::SetItemValue(const char* szName, const char* szValue, int nType)
{
    CXmlElement* pXI = GetItem(szName);
    if (pXI) {
        pXI->SetValue(szValue);
        pXI->SetType(nType);
        return pXI;
    }
    return AddItem(szName, szValue, nType);
}

void CXmlElement::ReserveItems(std::size_t nCount)
{
    if (nCount == 0)
        return;
    if (!m_pItems)
        m_pItems = MakeItems(nCount);
    else
        CItems::Reserve(m_pItems, std::size_t{m_pItems->nSize} + nCount);
}

void CXmlElement::SetValue(const char* szValue)
{
    // New storage from the heap: the arena never grows by setting values.
    const std::size_t nGivenUp = m_value.Assign(szValue ? std::string_view(szValue) : std::string_view(), nullptr);
    if (nGivenUp != 0) {
        if (CXmlArena* pArena = TreeArena())
            pArena->GiveUp(nGivenUp);
    }
}

BOOL CXmlElement::SetType(int nType)
{
    m_nType = nType;
    return TRUE;
}

BOOL CXmlElement::RemoveItem(CXmlElement* pXI)
{
    if (!pXI)
        return FALSE;
    if (m_pCompact && FindCompact(pXI->FoldedName()))
        MakeAttributeElements();
    // Taking an entry out would move the places of the children kept compactly among them.
    if (m_pChildren && pXI->m_pParent == this)
        MakeChildElements();
    CXmlElement* pHead = FindEntry(pXI->FoldedName());
    if (!pHead)
        return FALSE;

    CXmlElement* pPrev = nullptr;
    CXmlElement* pCur = pHead;
    while (pCur && pCur != pXI) {
        pPrev = pCur;
        pCur = pCur->m_pSibling;
    }
    if (!pCur)
        return FALSE;
    LeaveArena(pXI);

    if (pPrev) {
        pPrev->m_pSibling = pXI->m_pSibling;
        if (pHead->ChainTail() == pXI)
            pHead->m_pChainTail = (pPrev == pHead) ? nullptr : pPrev;
    } else {
        std::size_t nIndex = 0;
        const std::span<CXmlElement*> lstEntries = m_pItems->List();
        while (lstEntries[nIndex] != pXI)
            ++nIndex;
        if (CXmlElement* pNext = pXI->m_pSibling) {
            // The successor takes over the list position.
            lstEntries[nIndex] = pNext;
            pNext->m_pChainTail = (pXI->m_pChainTail == pNext) ? nullptr : pXI->m_pChainTail;
            if (m_pItems->pIndex)
                (*m_pItems->pIndex)[pNext->FoldedName()] = pNext;
        } else {
            std::memmove(&lstEntries[nIndex], &lstEntries[nIndex + 1],
                         (lstEntries.size() - nIndex - 1) * sizeof(CXmlElement*));
            --m_pItems->nSize;
            IndexErase(pXI->FoldedName());
            if (m_pItems->nSize == 0 && !m_pCompact)
                m_pItems.reset();
        }
    }
    pXI->m_pSibling = nullptr;
    pXI->m_pParent = nullptr;
    pXI->m_pChainTail = nullptr;
    // Standing alone now, it holds the table itself.
    if (!(pXI->m_nName & kHoldsNames)) {
        CXmlNameTable::AddUsers(1);
        pXI->m_nName |= kHoldsNames;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The pool

void* CXmlElement::operator new(std::size_t nSize)
{
    if (nSize > s_poolElements.GetAllocSize())
        throw std::bad_alloc();
    return s_poolElements.Alloc();
}

void CXmlElement::operator delete(void* p)
{
    // The last element gone gives the blocks back, so that a long-lived host does not keep the
    // memory of its largest document; a document's teardown ends here once.
    s_poolElements.FreeAndReleaseIfUnused(p);
}

std::size_t CXmlElement::GetPoolUsedCount() { return s_poolElements.GetUsedCount(); }

std::size_t CXmlElement::GetPoolBlockCount() { return s_poolElements.GetBlockCount(); }

std::size_t CXmlElement::GetArenaBytes() const
{
    return m_pItems && m_pItems->pArena ? m_pItems->pArena->GetUsedBytes() : 0;
}

// ---------------------------------------------------------------------------------------------
// Free functions

int ParseInt(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool bNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        bNegative = s[i++] == '-';
    // Past INT_MAX + 1 the value is held at the end either way.
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (n <= INT_MAX)
            n = n * 10 + (s[i] - '0');
    }
    if (bNegative)
        n = -n;
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

std::string FormatInt(int nValue)
{
    // The digits "%d" gives, without the format string's interpretation.
    char szBuf[16];
    const std::to_chars_result result = std::to_chars(szBuf, szBuf + sizeof(szBuf), nValue);
    return std::string(szBuf, result.ptr);
}

std::string FormatDouble(double dValue)
{
    // Up to 309 integer digits, the point and eight decimals.
    char szBuf[400];
    // std::to_chars writes exactly what "%.8f" writes in the "C" locale under the default
    // rounding; printf stays the answer for another decimal separator, another rounding mode
    // and for infinities and NaNs.
    const char* szPoint = std::localeconv()->decimal_point;
    if (std::isfinite(dValue) && szPoint && szPoint[0] == '.' && szPoint[1] == '\0' &&
        std::fegetround() == FE_TONEAREST) {
        const std::to_chars_result result =
            std::to_chars(szBuf, szBuf + sizeof(szBuf), dValue, std::chars_format::fixed, 8);
        if (result.ec == std::errc())
            return std::string(szBuf, result.ptr);
    }
    std::snprintf(szBuf, sizeof(szBuf), "%.8f", dValue);
    return szBuf;
}

namespace {

#ifdef _WIN32
// The Windows runtime's names for the same locale objects.
using locale_t = _locale_t;
locale_t newlocale(int /*nMask*/, const char* szName, locale_t /*base*/)
{
    return _create_locale(LC_NUMERIC, szName);
}
locale_t duplocale(locale_t /*loc*/) { return _create_locale(LC_NUMERIC, "C"); }
void freelocale(locale_t loc) { _free_locale(loc); }
double strtod_l(const char* sz, char** pEnd, locale_t loc) { return _strtod_l(sz, pEnd, loc); }
constexpr int LC_NUMERIC_MASK = 0;
#endif

// The two numeric locales ParseDouble reads with, made once and freed with the library; the
// process's own locale is never touched.
class CNumericLocales {
public:
    CNumericLocales()
    {
        m_locPoint = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        m_locUser = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
        // A user setting the runtime does not know reads like the "C" locale.
        if (!m_locUser && m_locPoint)
            m_locUser = duplocale(m_locPoint);
    }
    ~CNumericLocales()
    {
        if (m_locPoint)
            freelocale(m_locPoint);
        if (m_locUser)
            freelocale(m_locUser);
    }
    CNumericLocales(const CNumericLocales&) = delete;
    CNumericLocales& operator=(const CNumericLocales&) = delete;

    locale_t Point() const { return m_locPoint; }
    locale_t User() const { return m_locUser; }

private:
    locale_t m_locPoint;
    locale_t m_locUser;
};

const CNumericLocales& NumericLocales()
{
    static const CNumericLocales s_locales;
    return s_locales;
}

}  // namespace

namespace {

// The plain decimals files hold ("-166.50000000", "7"), worked out without the runtime's
// conversion, which costs more than a node's other numbers together: at most 19 digits with a
// value below 2^53 and at most 22 of them after the point make a quotient of two exact doubles,
// and one division rounds it as strtod rounds the text (in the current rounding mode too). Not
// where the machine computes in wider registers (a double rounding could differ), nor for any
// other form (blanks, signs but a leading '-', exponents, a lone point), which strtod reads.
bool ParsePlainDecimal(std::string_view s, double& dValue)
{
#if FLT_EVAL_METHOD == 0
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool bNegative = !s.empty() && s.front() == '-';
    if (bNegative)
        s.remove_prefix(1);
    std::uint64_t nMantissa = 0;
    std::size_t nDigits = 0, nFraction = 0, i = 0;
    bool bPoint = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !bPoint) {
            bPoint = true;
            continue;
        }
        if (c < '0' || c > '9' || ++nDigits > 19)
            return false;
        nMantissa = nMantissa * 10 + static_cast<std::uint64_t>(c - '0');
        nFraction += bPoint;
    }
    // "12." and ".5" are left to strtod with everything else.
    if (s.empty() || s.front() == '.' || s.back() == '.' || nMantissa > (std::uint64_t{1} << 53) ||
        nFraction >= std::size(kPowers))
        return false;
    const double d = static_cast<double>(nMantissa) / kPowers[nFraction];
    dValue = bNegative ? -d : d;
    return true;
#else
    (void)s;
    (void)dValue;
    return false;
#endif
}

}  // namespace

double ParseDouble(const std::string& sValue)
{
    double dPlain = 0;
    if (ParsePlainDecimal(sValue, dPlain))
        return dPlain;
    const CNumericLocales& locales = NumericLocales();
    locale_t loc = (sValue.find('.') != std::string::npos) ? locales.Point() : locales.User();
    if (!loc)
        return std::strtod(sValue.c_str(), nullptr);
    return strtod_l(sValue.c_str(), nullptr, loc);
}
