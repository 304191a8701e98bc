// An owning tree of named items in which an XML element and an XML attribute are one kind of
// node; the item type only decides how the node is written and records how it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Guid.h"
#include "XmlValue.h"

// Item types: callers pass the numbers.
enum {
    // A child element; the value is its text.
    XIT_ELEMENT = 0,
    // An attribute of the parent while it has no items and a short value, else an element.
    XIT_ATTRIBUTE = 1,
    // A child element whose text is one CDATA section.
    XIT_CDATA = 2,
};

// The longest value an XIT_ATTRIBUTE item may have and still be written as an attribute.
inline constexpr int XML_MAX_ATTRIBUTE_LENGTH = 8192;

// Iteration position over an element's list entries; null at the end.
struct XmlItemPosTag;
using POSITION = XmlItemPosTag*;

class CXmlValueNames;

class CXmlElement {
public:
    // Sets name, value (null = empty; control characters replaced), type and parent. Does not
    // enter itself into the parent's items: AddItem does that.
    CXmlElement(CXmlElement* pParent = nullptr, const char* szName = nullptr, const char* szValue = nullptr,
                int nType = XIT_ELEMENT);
    virtual ~CXmlElement();

    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    // Deletes every item (with subtree and chain) and the rest of this node's own chain, and
    // sets the type to XIT_ELEMENT; name and value stay.
    void Reset();

    // First list entry of that name (case-insensitive); with a non-empty sub-name, the first item
    // of the sub-name inside it.
    CXmlElement* GetItem(const char* szName, const char* szSubName = nullptr) const;
    // Value of GetItem, "" when there is none.
    std::string GetItemValue(const char* szName, const char* szSubName = nullptr) const;
    // atoi of GetItemValue; 0 when missing.
    int GetItemValueI(const char* szName, const char* szSubName = nullptr) const;
    // The value of GetItem with the same arguments without a copy, terminated, with its length
    // in *pnLength when given; null when there is no such item. Valid until the tree changes.
    // Unlike GetItem it makes no element of an attribute a load keeps compactly.
    const char* FindItemValue(const char* szName, const char* szSubName = nullptr,
                              std::size_t* pnLength = nullptr) const;
    // FindItemValue (without a sub-name) of each of the names, in one walk over the attributes a
    // load keeps compactly instead of one per name: pValues[i] and pnLengths[i] for the i-th name
    // (null and 0 when there is no such item). Both arrays hold names.Size() entries.
    void FindItemValues(const CXmlValueNames& names, const char** pValues, std::size_t* pnLengths) const;
    // Depth-first search by name (case-insensitive) and value (exact) over this node, optionally
    // its items, and always the later members of its chain.
    CXmlElement* FindItem(const char* szName, const char* szValue, BOOL bSearchItems = FALSE);

    BOOL NameMatches(const char* szName) const;
    BOOL ValueMatches(const char* szValue, BOOL bIgnoreCase = FALSE) const;

    // Iteration over the list entries (one per distinct name) in order.
    POSITION GetFirstItemPos() const;
    // The entry at pos (null when pos is null); moves pos on.
    CXmlElement* GetNextItem(POSITION& pos) const;

    // The next item of the same name under the same parent.
    CXmlElement* GetSibling() const { return m_pSibling; }
    CXmlElement* GetParent() const { return m_pParent; }
    std::string GetName() const { return Name(); }
    std::string GetValue() const { return std::string(m_value.View()); }
    // The stored strings without a copy; a name is shared by every element of that name and
    // lives while any element of the library does, a value lives until it is changed or its
    // element is deleted.
    const std::string& Name() const;
    std::string_view Value() const { return m_value.View(); }
    // The same text with its terminator, for a caller that needs a C string.
    const char* ValueCStr() const { return m_value.CStr(); }
    int GetNameLength() const { return static_cast<int>(Name().size()); }
    int GetValueLength() const { return static_cast<int>(m_value.Size()); }
    int GetType() const { return m_nType; }
    // XIT_ATTRIBUTE, a value of at most nMaxAttribLen bytes and no items.
    BOOL IsAttribute(int nMaxAttribLen = XML_MAX_ATTRIBUTE_LENGTH) const;
    BOOL IsCDATA() const { return m_nType == XIT_CDATA; }
    BOOL HasItems() const;

    // A new item under this one; null (nothing added) for a null or empty name.
    CXmlElement* AddItem(const char* szName, const char* szValue = nullptr, int nType = XIT_ELEMENT);
    CXmlElement* AddItem(const char* szName, int nValue, int nType = XIT_ELEMENT);
    CXmlElement* AddItem(const char* szName, double dValue, int nType = XIT_ELEMENT);
    // The same with name and value of known length (a loader's texts, which need no terminator
    // scan); null (nothing added) for an empty name.
    CXmlElement* AddItem(std::string_view sName, std::string_view sValue, int nType);
    // Attaches an existing element, detaching it from another parent first; it goes to the end
    // of the same-name chain, or to the end of the list.
    CXmlElement* AddItem(CXmlElement* pXI);
    // Sets value and type of the first item of that name, or adds one.
    CXmlElement* SetItemValue(const char* szName, const char* szValue, int nType = XIT_ELEMENT);
    // Room for nCount more list entries, for a caller that knows how many distinct names it
    // is about to add (a loaded element's attributes).
    //
    // Long values of the items a tree's AddItem calls make (and of a loaded document's texts)
    // come from an arena that the tree's root owns and frees with its items, a few large
    // blocks instead of an allocation per value. SetValue takes new memory from the heap, so
    // setting a value again and again never grows the arena; an element taken out by
    // RemoveItem takes its subtree's values along onto the heap; an element added from another
    // tree brings its arena's blocks along; and when a Reset of an element inside a tree leaves
    // most of the arena dead, the tree's values are copied into fresh blocks.
    void ReserveItems(std::size_t nCount);
    // Control characters are replaced by spaces.
    void SetValue(const char* szValue);
    void SetValue(const std::string& sValue) { SetValue(sValue.c_str()); }
    BOOL SetType(int nType);
    // Detaches the element without deleting it; the caller owns it afterwards.
    BOOL RemoveItem(CXmlElement* pXI);

    // Heap elements come from the library's fixed-block pool (1024 elements per block), which
    // lives as long as the library and gives its blocks back when its last element is deleted.
    // A derived class may not add data members (a larger request raises std::bad_alloc) nor
    // allocation functions of its own: a teardown gives the chunks of the elements it destroys
    // back to the pool itself.
    static void* operator new(std::size_t nSize);
    static void operator delete(void* p);
    // Elements handed out by the pool and not yet freed, and blocks it holds (for tests).
    static std::size_t GetPoolUsedCount();
    static std::size_t GetPoolBlockCount();
    // Bytes of the arena of this element's list, live and dead (for tests).
    std::size_t GetArenaBytes() const;

protected:
    CXmlValue m_value;
    CXmlElement* m_pParent;
    // Next item of the same name under the same parent (owned).
    CXmlElement* m_pSibling;
    // Last member of the chain this node heads, so that appending does not walk the chain;
    // null when this node is not a list entry or is the only member of its chain.
    CXmlElement* m_pChainTail;
    // The list entries and their index; allocated with the first item (or a reservation) and
    // freed with the last, so that the many elements without items (attributes, mostly) do not carry them.
    struct CItems;
    std::unique_ptr<CItems> m_pItems;
    // A loaded element's attributes not made elements yet: logically its first entries, in
    // order, those of one name a chain, before the entries of the list (no entry of the list has
    // the name of one of them). Count, array and values in one block of the tree's arena. Here
    // rather than in the list, so that the many loaded elements with attributes and nothing
    // else need no list at all.
    struct CCompactBlock;
    CCompactBlock* m_pCompact = nullptr;
    // A loaded element's childless items with attributes only, of the names its load was told
    // to keep so (see CXmlDocument::SetCompactItems), not made elements yet: in document order
    // in the tree's arena, each chain's head among the list's entries where it was read. No
    // entry of the list and no attribute kept compactly has the name of one of them.
    struct CCompactChildren;
    CCompactChildren* m_pChildren = nullptr;
    // The number of the name in the library's name table (see XmlNameTable.h), which also
    // knows its case-folded form; 4 bytes where a string would take 32.
    std::uint32_t m_nName;
    int m_nType;

private:
    friend class CXmlDocument;
    friend class CXmlTextReader;
    friend class CXmlItemCursor;

    CXmlElement(CXmlElement* pParent, std::string_view sName, std::string_view sValue, int nType, CXmlArena* pArena);
    // An attribute element for one kept compactly, of a name already entered.
    CXmlElement(CXmlElement* pParent, std::uint32_t nName, std::string_view sValue, CXmlArena* pArena);

    // A loaded element's attributes (names and values in the system code page), for an element
    // without items yet: kept compactly in the tree's arena as name numbers and values, made
    // elements only when one is asked for as an element (GetItem of its name, a walk over the
    // entries, a change of the items); the value look-ups read them as they are.
    struct CCompactAttribute;
    // bClean: the value holds no control character (none to replace). nName: the name's number
    // in the name table when the loader knows it (the name is then its text), else UINT32_MAX.
    struct CLoadedAttribute {
        std::string_view sName;
        std::string_view sValue;
        bool bClean;
        std::uint32_t nName = UINT32_MAX;
    };
    void SetLoadedAttributes(std::span<const CLoadedAttribute> attrs);
    // For a loader: AddItem of an element without value, of a name already entered.
    CXmlElement* AddLoadedItem(std::uint32_t nName);
    // For a loader: an item of that name with these attributes, no text and no items, kept
    // compactly; false (nothing done) when it has to be an element: the name is one of an entry
    // of the list or of an attribute kept compactly, or there is no arena.
    bool AddCompactChild(std::string_view sName, std::span<const CLoadedAttribute> attrs);
    struct CCompactChild;
    // The first child kept compactly whose name folds to nFolded; null when there is none.
    const CCompactChild* FindCompactChild(std::uint32_t nFolded) const;
    // The arena bytes of those children, their attributes included; 0 when there are none.
    std::size_t ChildrenBytes() const;
    void MakeChildElements();
    // The attributes, names and values, in one block of the arena; null for none.
    // pLike: a block whose names are likely the same, in the same order (a sibling's).
    static CCompactBlock* MakeCompactBlock(CXmlArena& arena, std::span<const CLoadedAttribute> attrs,
                                           const CCompactBlock* pLike);
    // The bytes of such a block; throws std::bad_alloc for more than a block can hold.
    static std::size_t CompactBlockBytes(std::span<const CLoadedAttribute> attrs);
    // The block made in the nBytes at p (aligned for it).
    static CCompactBlock* FillCompactBlock(char* p, std::size_t nBytes, std::span<const CLoadedAttribute> attrs,
                                           const CCompactBlock* pLike);
    // FindItemValue without a sub-name, of a name looked up.
    const char* FindItemValue(std::uint32_t nFolded, std::size_t* pnLength) const;
    static const char* FindInBlock(const CCompactBlock* pBlock, std::uint32_t nFolded, std::size_t* pnSize);
    // The value of the attribute kept compactly whose name folds to nFolded (terminated, its
    // length in *pnSize when given); null when there is none.
    const char* FindCompact(std::uint32_t nFolded, std::size_t* pnSize = nullptr) const;
    // The arena bytes of those attributes, 0 when there are none.
    std::size_t CompactBytes() const;
    void MakeAttributeElements();
    // For elements just made from compact records, in order: the indexes of the first of each
    // name (heads) and, for each, the index of the first of its name (headOf). Throws
    // std::bad_alloc.
    static void FindChainHeads(std::span<const std::unique_ptr<CXmlElement>> made,
                               std::pmr::vector<std::size_t>& heads, std::pmr::vector<std::size_t>& headOf);
    // Elements just made from compact records, each at headOf's index the head of its name's
    // chain or a member appended to it; the tree owns them afterwards. Nothing in it fails.
    static void ChainMade(std::span<std::unique_ptr<CXmlElement>> made, std::span<const std::size_t> headOf) noexcept;
    static void MakeAttributeElementsBelow(CXmlElement* pTop);
    // The list entries as they are, attributes kept compactly left so.
    std::span<CXmlElement* const> ListEntries() const;

    // A new list for this element: a root's owns the tree's arena, another's shares its
    // parent's.
    std::unique_ptr<CItems> MakeItems(std::size_t nCapacity) const;
    // The arena this element's value may be held by (its parent's list's); null for a root.
    CXmlArena* TreeArena() const;
    // SetValue for a loader, which sets each element's text once: a long one comes from the
    // tree's arena.
    void SetLoadedValue(std::string_view sValue);
    // nSize bytes from the arena of the tree this element's list belongs to (a root's own);
    // null when it has none. Throws std::bad_alloc.
    char* AllocInArena(std::size_t nSize);
    // The element and everything below it (not its own chain) let go of the tree's arena:
    // values onto the heap, lists to the heap as well. Before it is taken out of its tree.
    static void LeaveArena(CXmlElement* pTop);
    // The values of the tree below pRoot copied into fresh blocks of its arena, the dead ones
    // left behind; skipped when there is no memory for it.
    static void CompactArena(CXmlElement* pRoot);
    // Elements of the subtree below pTop (pTop included, its own chain not) that have lists.
    static std::vector<CXmlElement*> ListHolders(CXmlElement* pTop);
    // Exchanges the items of two roots, for a load that builds its tree beside the old one.
    void SwapItems(CXmlElement& other) noexcept;

    // The list entries, empty when there are none.
    std::span<CXmlElement* const> Entries() const;
    CXmlElement* ChainTail() { return m_pChainTail ? m_pChainTail : this; }
    // The folded number of the name, for a comparison without case.
    std::uint32_t FoldedName() const;
    // The list entry whose name folds to nFolded.
    CXmlElement* FindEntry(std::uint32_t nFolded) const;
    // The list entry of that name, any case; the name is looked up once.
    CXmlElement* FindEntry(const char* szName) const;
    // Enters a detached element at the end of its chain or of the list.
    CXmlElement* Attach(CXmlElement* pXI);
    void IndexInsert(CXmlElement* pEntry);
    void IndexErase(std::uint32_t nFolded);
};

// A read-only walk over the items of one name under an element, in the order GetItem and
// GetSibling give them, that makes no element of an item a load keeps compactly (see
// CXmlDocument::SetCompactItems), for a reader of many such items. Valid while the tree does
// not change.
// Names looked up once for the value look-ups of many elements (FindItemValues), up to
// kMaxNames. Made while pHolder (an element of the document searched) exists: a name that no
// element carries is not found.
class CXmlValueNames {
public:
    static constexpr std::size_t kMaxNames = 16;
    CXmlValueNames(const CXmlElement* pHolder, std::initializer_list<const char*> names);
    std::size_t Size() const { return m_nCount; }

private:
    friend class CXmlElement;
    friend class CXmlItemCursor;
    std::uint32_t m_anFolded[kMaxNames] = {};
    std::size_t m_nCount = 0;
};

class CXmlItemCursor {
public:
    // At the first item of that name (case-insensitive), or at the end. valueNames: the names
    // whose values GetValue reads of each item, looked up once (up to CXmlValueNames::kMaxNames).
    CXmlItemCursor(const CXmlElement* pParent, const char* szName,
                   std::initializer_list<const char*> valueNames = {});

    // Not at the end yet.
    explicit operator bool() const { return m_pElement || m_pChild; }
    // On to the next item of the name.
    void Next();
    // The item's element; null for one kept compactly (no text, no items, attributes only).
    const CXmlElement* Element() const { return m_pElement; }
    // What FindItemValue (without a sub-name) of the item's element gives.
    const char* FindItemValue(const char* szName, std::size_t* pnLength = nullptr) const;
    // The same for the name at nIndex of valueNames.
    const char* GetValue(std::size_t nIndex, std::size_t* pnLength = nullptr) const;

private:
    const CXmlElement* m_pElement = nullptr;
    const CXmlElement::CCompactChild* m_pChild = nullptr;
    std::uint32_t m_nFolded = 0;
    CXmlValueNames m_valueNames;
};

// A signed decimal as atoi reads it (leading white space and a sign, up to the first other
// character), held to the range of an int instead of overflowing; read without a copy.
int ParseInt(std::string_view sValue);
// "%d".
std::string FormatInt(int nValue);
// "%.8f" under the process's current numeric locale.
std::string FormatDouble(double dValue);
// A number from a value: text with a '.' is read with the point as decimal separator, other
// text with the user's own numeric conventions. The process's locale is never changed.
double ParseDouble(const std::string& sValue);
