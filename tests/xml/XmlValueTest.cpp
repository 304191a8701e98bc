/*
 * Checks where CXmlValue keeps its text (in place, on the heap or in a CXmlArena) and how that
 * storage behaves inside a CXmlElement tree. The first tests drive values and arenas directly,
 * counting bytes and blocks. The later ones build the same five-value subtree with AddSubtree,
 * move it between trees or destroy its old tree, and read it back with ExpectSubtree. The rule
 * behind them is that a value must stay readable after the arena it came from is gone, provided it
 * was moved or its blocks were handed on first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "XmlElement.h"
#include "XmlValue.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The value

enum class EFrom { Empty, Inline, Heap, Arena };

// Puts a fresh value into one of the four starting states. Five characters fit in place; forty do
// not, and then the arena argument decides between heap (null) and arena.
void Fill(CXmlValue& value, EFrom from, CXmlArena& arena)
{
    switch (from) {
    case EFrom::Empty:
        break;
    case EFrom::Inline:
        value.Assign("short", nullptr);
        break;
    case EFrom::Heap:
        value.Assign(std::string(40, 'h'), nullptr);
        break;
    case EFrom::Arena:
        value.Assign(std::string(40, 'a'), &arena);
        break;
    }
}

TEST(XmlValueTest, AssignReusesStorageThatFitsAndReportsArenaBytesGivenUp)
{
    struct CCase {
        EFrom from;
        std::size_t nNewSize;
        bool bToArena;
        bool bInArena;
        // Arena bytes that Assign reports as no longer used by this value. Fill's 40 characters
        // and their terminator make the 41 in the table.
        std::size_t nGivenUp;
    };
    // The rows with 11 and 12 mark the limit for text kept in place. Existing storage that fits
    // wins over the argument: a heap value going from 40 to 30 characters stays on the heap
    // although an arena is offered.
    const CCase aCases[] = {
        {EFrom::Empty, 0, true, false, 0},
        {EFrom::Empty, 11, true, false, 0},
        {EFrom::Empty, 12, true, true, 0},
        {EFrom::Empty, 12, false, false, 0},
        {EFrom::Inline, 100, false, false, 0},
        {EFrom::Heap, 5, true, false, 0},
        {EFrom::Heap, 30, true, false, 0},
        {EFrom::Heap, 100, true, true, 0},
        // Arena storage is kept while the text fits, and given up (with its terminator) when
        // the text goes in place or elsewhere.
        {EFrom::Arena, 30, false, true, 0},
        {EFrom::Arena, 40, false, true, 0},
        {EFrom::Arena, 5, true, false, 41},
        {EFrom::Arena, 100, false, false, 41},
        {EFrom::Arena, 100, true, true, 41},
    };
    for (const CCase& c : aCases) {
        SCOPED_TRACE(testing::Message() << "from " << static_cast<int>(c.from) << " to " << c.nNewSize);
        // Declared before the value, so it is destroyed after it and the value's storage outlasts
        // the value.
        CXmlArena arena;
        CXmlValue value;
        Fill(value, c.from, arena);
        const std::string sText(c.nNewSize, 'n');
        EXPECT_EQ(value.Assign(sText, c.bToArena ? &arena : nullptr), c.nGivenUp);
        EXPECT_EQ(value.View(), sText);
        EXPECT_EQ(value.CStr()[c.nNewSize], '\0');
        EXPECT_EQ(value.IsInArena(), c.bInArena);
    }
}

TEST(XmlValueTest, TextTakenFromItselfAndControlCharacters)
{
    CXmlArena arena;
    // Runs the same steps on the heap and in an arena. The cast gives both list entries one type,
    // without which the loop's list could not be deduced.
    for (CXmlArena* pArena : {static_cast<CXmlArena*>(nullptr), &arena}) {
        CXmlValue value;
        value.Assign("0123456789abcdefghijklmnopqrstuvwxyz", pArena);
        // A part of itself, into the same storage, in place, and into larger storage.
        value.Assign(value.View().substr(10), pArena);
        EXPECT_EQ(value.View(), "abcdefghijklmnopqrstuvwxyz");
        // Six characters fit in place, so the text leaves its old storage while the source view
        // still points there. It must be copied before that storage is released or overwritten.
        value.Assign(value.View().substr(20), pArena);
        EXPECT_EQ(value.View(), "uvwxyz");
        // Source and target now overlap inside the value itself: characters 1 to 3 move to
        // position 0.
        value.Assign(value.View().substr(1, 3), pArena);
        EXPECT_EQ(value.View(), "vwx");
        // The literal is split because a following b would be read as another hex digit of \x01.
        // Control characters turn into one space apiece, while tab and newline stay.
        value.Assign(std::string("a\x01"
                                 "b\tc\n\x1F") +
                         std::string(30, 'z'),
                     pArena);
        EXPECT_EQ(value.View(), "a b\tc\n " + std::string(30, 'z'));
        value.MoveToHeap();
        EXPECT_FALSE(value.IsInArena());
        EXPECT_EQ(value.View(), "a b\tc\n " + std::string(30, 'z'));
    }
}

TEST(XmlValueTest, ArenaBlocksAreAdoptedAndSwapped)
{
    CXmlArena first;
    CXmlValue a;
    a.Assign(std::string(100, 'a'), &first);
    // A text larger than a block's quarter gets a block of its own.
    CXmlValue big;
    big.Assign(std::string(100000, 'b'), &first);
    EXPECT_EQ(first.GetBlockCount(), 2u);
    CXmlValue c;
    // Still two blocks: the large text's own block did not stop the first one from serving small
    // texts.
    c.Assign(std::string(50, 'c'), &first);
    EXPECT_EQ(first.GetBlockCount(), 2u);

    CXmlArena second;
    CXmlValue d;
    d.Assign(std::string(60, 'd'), &second);
    // The blocks change owner, 2 + 1 = 3, and second is left with none. d stays usable because its
    // block lives on in first.
    first.Adopt(second);
    EXPECT_EQ(second.GetBlockCount(), 0u);
    EXPECT_EQ(first.GetBlockCount(), 3u);
    EXPECT_EQ(first.GetUsedBytes(), 101u + 100001u + 51u + 61u);

    auto pFresh = std::make_unique<CXmlArena>();
    // Any value left out would point into blocks that are freed with pFresh after the swap.
    for (CXmlValue* p : {&a, &big, &c, &d})
        p->MoveToArena(pFresh.get());
    first.Swap(*pFresh);
    // The old blocks go with the other arena; the values live in the new ones.
    pFresh.reset();
    EXPECT_EQ(a.View(), std::string(100, 'a'));
    EXPECT_EQ(big.View(), std::string(100000, 'b'));
    EXPECT_EQ(d.View(), std::string(60, 'd'));
}

// ---------------------------------------------------------------------------------------------
// Values in a tree

const std::string kLong(40, 'L');

// At least 41 characters, so the text is too long to be kept in place, and it differs for each n
// so that a mixed-up value shows.
std::string LongValue(int n) { return kLong + std::to_string(n); }

// A subtree under pParent: an item with a chain of two and items of its own.
CXmlElement* AddSubtree(CXmlElement* pParent, int n)
{
    // Uses the numbers n to n + 4, which is why callers space their subtrees at least ten apart.
    CXmlElement* pTop = pParent->AddItem("top", LongValue(n).c_str());
    pTop->AddItem("attr", LongValue(n + 1).c_str(), XIT_ATTRIBUTE);
    CXmlElement* pChild = pTop->AddItem("child", LongValue(n + 2).c_str());
    pTop->AddItem("child", LongValue(n + 3).c_str());
    pChild->AddItem("leaf", LongValue(n + 4).c_str());
    return pTop;
}

// Expects the layout AddSubtree builds: GetItem finds the first "child", and the second hangs off
// it as its sibling. The ASSERTs leave only this helper, so the calling test goes on after a
// failure.
void ExpectSubtree(const CXmlElement* pTop, int n)
{
    EXPECT_EQ(pTop->Value(), LongValue(n));
    EXPECT_EQ(pTop->GetItemValue("attr"), LongValue(n + 1));
    const CXmlElement* pChild = pTop->GetItem("child");
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->Value(), LongValue(n + 2));
    ASSERT_NE(pChild->GetSibling(), nullptr);
    EXPECT_EQ(pChild->GetSibling()->Value(), LongValue(n + 3));
    EXPECT_EQ(pChild->GetItemValue("leaf"), LongValue(n + 4));
}

TEST(XmlElementArenaTest, ATreesLongValuesComeFromItsRootsArena)
{
    CXmlElement root(nullptr, "root", kLong.c_str());
    // Ten characters fit in place, so the arena count stays at 0.
    root.AddItem("short", "0123456789");
    EXPECT_EQ(root.GetArenaBytes(), 0u);
    AddSubtree(&root, 0);
    // Five values of 41 characters plus a terminator each: 5 * 42 = 210 bytes.
    EXPECT_EQ(root.GetArenaBytes(), 5 * (LongValue(0).size() + 1));
    ExpectSubtree(root.GetItem("top"), 0);
    // The root's own value is its own.
    EXPECT_EQ(root.Value(), kLong);
}

TEST(XmlElementArenaTest, ATakenOutSubtreeKeepsItsValuesAfterItsTreeIsGone)
{
    // Taken out from the top of the list, from a chain, and as a leaf.
    for (const char* szWhich : {"top", "second", "leaf"}) {
        SCOPED_TRACE(szWhich);
        auto pRoot = std::make_unique<CXmlElement>(nullptr, "root");
        CXmlElement* pTop = AddSubtree(pRoot.get(), 0);
        CXmlElement* pSecond = AddSubtree(pRoot.get(), 10);
        CXmlElement* pTaken = std::string_view(szWhich) == "top"      ? pTop
                              : std::string_view(szWhich) == "second" ? pSecond
                                                                      : pTop->GetItem("child", "leaf");
        // Asked of the element itself, because the leaf's parent is "child" and not the root.
        CXmlElement* pFrom = pTaken->GetParent();
        // Must succeed before pKept takes ownership, or the tree and pKept would both delete the
        // element.
        ASSERT_TRUE(pFrom->RemoveItem(pTaken));
        std::unique_ptr<CXmlElement> pKept(pTaken);
        pRoot.reset();
        if (pKept->NameMatches("leaf")) {
            EXPECT_EQ(pKept->Value(), LongValue(4));
        } else {
            ExpectSubtree(pKept.get(), pKept.get() == pTop ? 0 : 10);
            // It builds on by itself.
            pKept->AddItem("more", LongValue(99).c_str());
            pKept->GetItem("child")->AddItem("more", LongValue(98).c_str());
            EXPECT_EQ(pKept->GetItemValue("child", "more"), LongValue(98));
        }
    }
}

TEST(XmlElementArenaTest, AnElementFromAnotherTreeBringsItsValuesAlong)
{
    auto pRoot = std::make_unique<CXmlElement>(nullptr, "root");
    AddSubtree(pRoot.get(), 0);

    // A tree of its own, added whole: its arena's blocks join this tree's.
    auto pOther = std::make_unique<CXmlElement>(nullptr, "other", kLong.c_str());
    AddSubtree(pOther.get(), 20);
    // Five values on either side, 210 and 215 bytes, make 425. The total must stay the same after
    // the join, so no text may be given out a second time.
    const std::size_t nBytes = pRoot->GetArenaBytes() + pOther->GetArenaBytes();
    CXmlElement* pAdded = pRoot->AddItem(pOther.release());
    EXPECT_EQ(pRoot->GetArenaBytes(), nBytes);
    pAdded->AddItem("later", LongValue(30).c_str());
    pAdded->GetItem("top")->AddItem("later", LongValue(31).c_str());

    // An item of a third tree, which then goes away.
    auto pThird = std::make_unique<CXmlElement>(nullptr, "third");
    // The subtree still belongs to pThird when it is handed over, so AddItem has to detach it and
    // make its values independent of that tree's arena before pThird is destroyed.
    CXmlElement* pMoved = pRoot->AddItem(AddSubtree(pThird.get(), 40));
    pThird.reset();

    // A tree added under an element of a taken-out subtree, whose items keep their values on
    // the heap.
    CXmlElement* pKept = pRoot->GetItem("top");
    pRoot->RemoveItem(pKept);
    std::unique_ptr<CXmlElement> pKeptOwner(pKept);
    auto pFourth = std::make_unique<CXmlElement>(nullptr, "fourth");
    AddSubtree(pFourth.get(), 50);
    pKept->GetItem("child")->AddItem(pFourth.release());

    // Checked before the reset because pMoved belongs to pRoot; pKept has its own owner and is
    // read afterwards.
    ExpectSubtree(pMoved, 40);
    pRoot.reset();
    ExpectSubtree(pKept, 0);
    ExpectSubtree(pKept->GetItem("child", "fourth")->GetItem("top"), 50);
    EXPECT_EQ(pKept->GetItem("child", "fourth")->GetItem("top")->GetArenaBytes(), 0u);
}

TEST(XmlElementArenaTest, SettingValuesAgainAndAgainDoesNotGrowTheArena)
{
    CXmlElement root(nullptr, "root");
    CXmlElement* pTop = AddSubtree(&root, 0);
    const std::size_t nBytes = root.GetArenaBytes();
    for (int n = 0; n < 10000; ++n) {
        // Cycles through 5, 40 and 80 characters, so the value keeps outgrowing or leaving its
        // storage, and the next line then sets it again through the parent.
        pTop->SetValue(n % 3 == 0 ? "short" : n % 3 == 1 ? kLong.c_str() : (kLong + kLong).c_str());
        root.SetItemValue("top", LongValue(n).c_str());
    }
    // The last value has 44 characters against 41 at the start, yet the count must be exactly the
    // same: setting a value again may not draw more from the arena.
    EXPECT_EQ(root.GetArenaBytes(), nBytes);
    EXPECT_EQ(pTop->Value(), LongValue(9999));
}

TEST(XmlElementArenaTest, ResettingAnElementOfALongLivedTreeKeepsTheArenaBounded)
{
    CXmlElement root(nullptr, "root");
    CXmlElement* pKeep = AddSubtree(&root, 0);
    CXmlElement* pScratch = root.AddItem("scratch");
    const std::string sValue(1000, 'v');
    // A round adds 100 values of 1001 bytes, about 100 KB. Without reuse, the 4 MB limit below
    // would be passed after 41 rounds. Reset empties pScratch but leaves it in the tree, so the
    // pointer serves the next round.
    for (int nRound = 0; nRound < 100; ++nRound) {
        for (int n = 0; n < 100; ++n)
            pScratch->AddItem("item", sValue.c_str());
        pScratch->Reset();
    }
    // 10 MB were given out; what stays is a few times the largest round.
    EXPECT_LT(root.GetArenaBytes(), std::size_t{4} << 20);
    // pKeep shares the arena with the scratch items, so reclaiming their space must leave its
    // values intact.
    ExpectSubtree(pKeep, 0);
}

}  // namespace
