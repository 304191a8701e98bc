/*
 * Checks the XML element tree and the number conversions beside it. A parent keeps one list entry
 * for each name, compared without case; further items of that name hang from the entry as a
 * sibling chain, so a walk takes the entries with GetNextItem and each chain with GetSibling.
 * AddItem links an element and takes ownership, RemoveItem unlinks it and hands it back to the
 * caller, and Reset deletes what is below. The number functions are held against the C runtime's
 * results, with fixed seeds so that a failure repeats.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "XmlElement.h"

namespace {

// Names in written order: each list entry followed by the rest of its chain.
std::vector<std::string> WrittenOrder(const CXmlElement& xi)
{
    std::vector<std::string> names;
    POSITION pos = xi.GetFirstItemPos();
    while (pos) {
        for (const CXmlElement* p = xi.GetNextItem(pos); p; p = p->GetSibling())
            names.push_back(p->Name() + "=" + p->GetValue());
    }
    return names;
}

// Takes the first element of each chain, so items a, a, b give {a, b}.
std::vector<std::string> Entries(const CXmlElement& xi)
{
    std::vector<std::string> names;
    POSITION pos = xi.GetFirstItemPos();
    while (pos)
        names.push_back(xi.GetNextItem(pos)->Name());
    return names;
}

using Names = std::vector<std::string>;

TEST(XmlElementTest, AddItemWithoutNameAddsNothing)
{
    CXmlElement root(nullptr, "root");
    EXPECT_EQ(root.AddItem(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(root.AddItem(static_cast<CXmlElement*>(nullptr)), nullptr);
    EXPECT_EQ(root.AddItem(""), nullptr);
    EXPECT_EQ(root.AddItem("", 5), nullptr);
    EXPECT_FALSE(root.HasItems());
}

TEST(XmlElementTest, SameNameChainsAreGroupedCaseInsensitively)
{
    CXmlElement root(nullptr, "root");
    CXmlElement* pTask = root.AddItem("task", "1");
    CXmlElement* pTask2 = root.AddItem("Task", "2");
    root.AddItem("b", "x");
    // "TASK" joins the first chain although "b" was added before it, so it is written ahead of
    // "b". Each element keeps its own spelling.
    root.AddItem("TASK", "3");
    EXPECT_EQ(Entries(root), (Names{"task", "b"}));
    EXPECT_EQ(WrittenOrder(root), (Names{"task=1", "Task=2", "TASK=3", "b=x"}));
    EXPECT_EQ(root.GetItem("TASK"), pTask);
    EXPECT_EQ(pTask->GetSibling(), pTask2);
    EXPECT_EQ(pTask2->GetName(), "Task");
    EXPECT_EQ(pTask2->GetParent(), &root);
}

TEST(XmlElementTest, LookupsOfMissingItemsGiveDefaults)
{
    CXmlElement root(nullptr, "root");
    CXmlElement* pA = root.AddItem("a", "12abc");
    pA->AddItem("inner", "-7");
    EXPECT_EQ(root.GetItem("none", "inner"), nullptr);
    EXPECT_EQ(root.GetItem("a", "none"), nullptr);
    // An empty second name stops at the first: the item itself is returned, not one of its items.
    EXPECT_EQ(root.GetItem("a", ""), pA);
    EXPECT_EQ(root.GetItemValue("a", "inner"), "-7");
    EXPECT_EQ(root.GetItemValue("none"), "");
    EXPECT_EQ(root.GetItemValueI("none"), 0);
    EXPECT_EQ(root.GetItemValueI("a"), 12);
    EXPECT_EQ(root.GetItemValueI("a", "inner"), -7);
    // 99999999999 does not fit an int and is held at the largest one instead of wrapping.
    pA->SetValue("99999999999");
    EXPECT_EQ(root.GetItemValueI("a"), 2147483647);
}

// Of the codes below 0x20, tab, line feed and carriage return stay, since XML allows these three
// in text; 0x7F and the high bytes pass unchanged.
TEST(XmlElementTest, ControlCharactersBecomeSpaces)
{
    std::string s;
    for (int c = 0; c < 0x20; ++c)
        s += static_cast<char>(c);
    s += "\x7f\x80\xff";
    ReplaceControlChars(s, ' ');
    std::string expected(0x20, ' ');
    expected[9] = '\t';
    expected[10] = '\n';
    expected[13] = '\r';
    EXPECT_EQ(s, expected + "\x7f\x80\xff");

    // One control among plain and high bytes, at every place of a text longer than two words
    // (the text is looked at a word at a time).
    const std::string sPlain = "ab\x80 \xff\x20yz\x9f!~cd\xc3\xa9"
                               "efgh\x7f";
    // With eight-byte words these 20 bytes are two whole words and a rest of four, so both are
    // met. 0x1F is the last code to be replaced, and 0x20 beside it must stay. The text holds a
    // space but no '?', so the replacement stands out.
    for (std::size_t nAt = 0; nAt < sPlain.size(); ++nAt) {
        std::string sText = sPlain;
        sText[nAt] = '\x1f';
        ReplaceControlChars(sText, '?');
        std::string sExpected = sPlain;
        sExpected[nAt] = '?';
        EXPECT_EQ(sText, sExpected) << nAt;
    }

    CXmlElement xi(nullptr, "n", "a\x01\tb");
    EXPECT_EQ(xi.GetValue(), "a \tb");
    xi.SetValue("\x02z");
    EXPECT_EQ(xi.GetValue(), " z");
}

TEST(XmlElementTest, ResetRemovesItemsAndTypeButKeepsNameAndValue)
{
    CXmlElement root(nullptr, "root", "v", XIT_CDATA);
    root.AddItem("a")->AddItem("b");
    root.AddItem("a");
    root.Reset();
    EXPECT_FALSE(root.HasItems());
    EXPECT_EQ(root.GetType(), XIT_ELEMENT);
    EXPECT_EQ(root.GetName(), "root");
    EXPECT_EQ(root.GetValue(), "v");
    // The chain is usable again.
    root.AddItem("a", "1");
    root.AddItem("a", "2");
    EXPECT_EQ(WrittenOrder(root), (Names{"a=1", "a=2"}));
}

TEST(XmlElementTest, ResetOfAChainMemberKeepsTheChainEnd)
{
    CXmlElement root(nullptr, "root");
    root.AddItem("a", "1");
    CXmlElement* p2 = root.AddItem("a", "2");
    root.AddItem("a", "3");
    p2->Reset();  // deletes "3", the rest of p2's chain
    // The new item must be linked after p2. If the chain's end were still taken to be "3", it
    // would be hung on a deleted element and be lost from the walk.
    root.AddItem("a", "4");
    EXPECT_EQ(WrittenOrder(root), (Names{"a=1", "a=2", "a=4"}));
}

// Removing each member of a chain of three, then appending: the order and the chain end stay
// right whichever member went.
TEST(XmlElementTest, RemoveItemFromChain)
{
    for (int nRemove = 0; nRemove < 3; ++nRemove) {
        SCOPED_TRACE(nRemove);
        CXmlElement root(nullptr, "root");
        root.AddItem("x");
        CXmlElement* p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = root.AddItem("a", FormatInt(i).c_str());
        root.AddItem("y");
        ASSERT_TRUE(root.RemoveItem(p[nRemove]));
        // RemoveItem unlinks without deleting; the caller now owns the element.
        std::unique_ptr<CXmlElement> removed(p[nRemove]);
        EXPECT_EQ(removed->GetParent(), nullptr);
        EXPECT_EQ(removed->GetSibling(), nullptr);
        EXPECT_EQ(Entries(root), (Names{"x", "a", "y"}));
        // When the first member goes, the second takes over the entry; otherwise p[0] keeps it.
        EXPECT_EQ(root.GetItem("a"), nRemove == 0 ? p[1] : p[0]);
        root.AddItem("a", "new");
        Names expected{"x=", "a=0", "a=1", "a=2", "a=new", "y="};
        // "x=" is at index 0, so the removed item is at 1 + nRemove: for nRemove 1, "a=1" is
        // erased and the chain is a=0, a=2, a=new.
        expected.erase(expected.begin() + 1 + nRemove);
        EXPECT_EQ(WrittenOrder(root), expected);
        EXPECT_FALSE(root.RemoveItem(removed.get()));
    }
}

TEST(XmlElementTest, RemoveLastOfNameRemovesTheEntry)
{
    CXmlElement root(nullptr, "root");
    root.AddItem("a");
    CXmlElement* pB = root.AddItem("b");
    root.AddItem("c");
    // The chain had this one member, so its entry goes too.
    ASSERT_TRUE(root.RemoveItem(pB));
    delete pB;
    EXPECT_EQ(Entries(root), (Names{"a", "c"}));
    EXPECT_EQ(root.GetItem("b"), nullptr);
    EXPECT_FALSE(root.RemoveItem(nullptr));
}

TEST(XmlElementTest, RemoveItemOfAForeignElementChangesNothing)
{
    CXmlElement root(nullptr, "root");
    CXmlElement other(nullptr, "other");
    root.AddItem("a", "1");
    // It has the same name as an item of root, so membership must be decided by the element itself
    // and not by its name.
    CXmlElement* pForeign = other.AddItem("a", "2");
    EXPECT_FALSE(root.RemoveItem(pForeign));
    EXPECT_EQ(pForeign->GetParent(), &other);
    EXPECT_EQ(WrittenOrder(root), (Names{"a=1"}));
    EXPECT_EQ(WrittenOrder(other), (Names{"a=2"}));
}

TEST(XmlElementTest, AttachingTakesTheElementOutOfItsChain)
{
    CXmlElement from(nullptr, "from");
    CXmlElement to(nullptr, "to");
    from.AddItem("a", "1");
    CXmlElement* p2 = from.AddItem("a", "2");
    from.AddItem("a", "3");
    to.AddItem("a", "0");
    // Adding an element that has a parent moves it: the old chain closes from "1" to "3", and the
    // new one gets it at its end.
    EXPECT_EQ(to.AddItem(p2), p2);
    EXPECT_EQ(p2->GetParent(), &to);
    EXPECT_EQ(WrittenOrder(from), (Names{"a=1", "a=3"}));
    EXPECT_EQ(WrittenOrder(to), (Names{"a=0", "a=2"}));
    // A constructed element naming its parent enters only through AddItem.
    auto* pNew = new CXmlElement(&to, "b", "n");
    EXPECT_EQ(to.GetItem("b"), nullptr);
    to.AddItem(pNew);
    EXPECT_EQ(WrittenOrder(to), (Names{"a=0", "a=2", "b=n"}));
}

// Attaching an element where it already hangs, or below itself, must not make a loop.
TEST(XmlElementTest, AttachingTwiceOrBelowItselfMakesNoLoop)
{
    CXmlElement root(nullptr, "root");
    CXmlElement* p1 = root.AddItem("a", "1");
    CXmlElement* p2 = root.AddItem("a", "2");
    root.AddItem("b");
    // Already last in its chain, p2 stays there; p1, added again below, moves from the front to
    // the end, which turns the order 1, 2 into 2, 1.
    EXPECT_EQ(root.AddItem(p2), p2);
    EXPECT_EQ(WrittenOrder(root), (Names{"a=1", "a=2", "b="}));
    EXPECT_EQ(root.AddItem(p1), p1);
    EXPECT_EQ(WrittenOrder(root), (Names{"a=2", "a=1", "b="}));
    CXmlElement* pChild = p1->AddItem("c");
    // p1 is the parent of pChild. Linking it there would close a ring that no walk could leave, so
    // the call returns null and p1 stays under root.
    EXPECT_EQ(pChild->AddItem(p1), nullptr);
    EXPECT_EQ(p1->AddItem(p1), nullptr);
    EXPECT_EQ(p1->GetParent(), &root);
}

TEST(XmlElementTest, SetItemValueUpdatesTheFirstOrAdds)
{
    CXmlElement root(nullptr, "root");
    CXmlElement* pA = root.AddItem("a", "1");
    root.AddItem("a", "2");
    // The name is found without regard to case, the value is cleaned of its control character, and
    // the type is replaced along with it.
    EXPECT_EQ(root.SetItemValue("A", "x\x03", XIT_CDATA), pA);
    EXPECT_EQ(pA->GetValue(), "x ");
    EXPECT_EQ(pA->GetType(), XIT_CDATA);
    CXmlElement* pB = root.SetItemValue("b", "y", XIT_ATTRIBUTE);
    ASSERT_NE(pB, nullptr);
    EXPECT_EQ(pB->GetType(), XIT_ATTRIBUTE);
    EXPECT_EQ(root.SetItemValue(nullptr, "z"), nullptr);
}

TEST(XmlElementTest, IsAttributeLimits)
{
    CXmlElement root(nullptr, "root");
    // An item counts as an attribute if it has that type, holds no items and its value is no
    // longer than the limit. 8192 characters pass with the default limit; 8193 fail a limit of
    // 8192 but pass one of 9000.
    CXmlElement* pA = root.AddItem("a", std::string(8192, 'x').c_str(), XIT_ATTRIBUTE);
    EXPECT_TRUE(pA->IsAttribute());
    EXPECT_TRUE(pA->IsAttribute(8192));
    pA->SetValue(std::string(8193, 'x'));
    EXPECT_FALSE(pA->IsAttribute(8192));
    EXPECT_TRUE(pA->IsAttribute(9000));
    pA->SetValue("");
    EXPECT_TRUE(pA->IsAttribute());
    // An XML attribute cannot hold elements, so a child rules it out whatever the type says.
    pA->AddItem("child");
    EXPECT_FALSE(pA->IsAttribute());
    EXPECT_FALSE(root.AddItem("e", "v", XIT_ELEMENT)->IsAttribute());
    EXPECT_TRUE(root.AddItem("c", "v", XIT_CDATA)->IsCDATA());
}

TEST(XmlElementTest, FindItemSearchesChainsWithTheirItems)
{
    CXmlElement root(nullptr, "node");
    CXmlElement* pIcon1 = root.AddItem("icon");
    pIcon1->AddItem("BUILTIN", "full-1");
    CXmlElement* pIcon2 = root.AddItem("icon");
    CXmlElement* pOk = pIcon2->AddItem("BUILTIN", "button_ok");
    // The search goes from pIcon1 through its items, then on to the siblings after it. Its own
    // BUILTIN has another value, so the match is found below pIcon2. Names are compared without
    // case, values with it.
    EXPECT_EQ(pIcon1->FindItem("builtin", "button_ok", TRUE), pOk);
    // Successors are searched with their items even without the flag.
    EXPECT_EQ(pIcon1->FindItem("BUILTIN", "button_ok", FALSE), pOk);
    EXPECT_EQ(pIcon1->FindItem("BUILTIN", "BUTTON_OK", TRUE), nullptr);
    EXPECT_EQ(pIcon2->FindItem("BUILTIN", "full-1", TRUE), nullptr);
    // Without the flag the starting element's own items are left out, and root has no siblings to
    // go on to; the next line shows that the start itself is compared.
    EXPECT_EQ(root.FindItem("BUILTIN", "full-1", FALSE), nullptr);
    EXPECT_EQ(root.FindItem("node", "", FALSE), &root);
    // Depth first: the first item's subtree comes before a later entry.
    CXmlElement tree(nullptr, "t");
    CXmlElement* pDeep = tree.AddItem("a")->AddItem("k", "v");
    tree.AddItem("k", "v");
    EXPECT_EQ(tree.FindItem("k", "v", TRUE), pDeep);
}

// Names are compared whole and without case: "Nam" does not match "Name". Values need the exact
// case unless the flag is set.
TEST(XmlElementTest, MatchingFunctions)
{
    CXmlElement xi(nullptr, "Name", "Value");
    EXPECT_TRUE(xi.NameMatches("nAME"));
    EXPECT_FALSE(xi.NameMatches("Nam"));
    EXPECT_FALSE(xi.NameMatches(nullptr));
    EXPECT_TRUE(xi.ValueMatches("Value"));
    EXPECT_FALSE(xi.ValueMatches("value"));
    EXPECT_TRUE(xi.ValueMatches("VALUE", TRUE));
    EXPECT_EQ(xi.GetNameLength(), 4);
    EXPECT_EQ(xi.GetValueLength(), 5);
}

TEST(XmlElementTest, NumberFormatting)
{
    EXPECT_EQ(FormatInt(-3), "-3");
    // Written as a difference because 2147483648 does not fit an int. For the same reason a
    // formatter that first negates the number would overflow.
    EXPECT_EQ(FormatInt(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(FormatDouble(2.5), "2.50000000");
    EXPECT_EQ(FormatDouble(-0.125), "-0.12500000");
    // 1e300 has 301 digits before the point; the point and eight decimals add 9.
    EXPECT_EQ(FormatDouble(1e300).size(), 301u + 9u);
    CXmlElement root(nullptr, "r");
    EXPECT_EQ(root.AddItem("i", 42)->GetValue(), "42");
    EXPECT_EQ(root.AddItem("d", 0.5)->GetValue(), "0.50000000");
}

// The formatters give exactly what "%d" and "%.8f" give, at the edges of the types, around
// rounding boundaries of the eighth decimal and for many values of every magnitude.
TEST(XmlElementTest, NumberFormattingIsThePrintfText)
{
    auto printfText = [](const char* szFormat, auto value) {
        // The longest text is that of the lowest double: a sign, 309 digits, the point and eight
        // decimals, 319 characters in all.
        char szBuf[400];
        std::snprintf(szBuf, sizeof(szBuf), szFormat, value);
        return std::string(szBuf);
    };
    for (int n : {0, 1, -1, 9, 10, -10, 99, 100, 65535, 1000000, 2147483647, -2147483647 - 1, -2147483647})
        EXPECT_EQ(FormatInt(n), printfText("%d", n));
    // Negative zero has to keep its sign, values such as 0.999999995 lie where rounding may carry
    // into the whole part, and infinities and NaN must come out in the runtime's own spelling.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5e-8,
                                  1.5e-8,
                                  2.5e-8,
                                  -2.5e-8,
                                  0.125,
                                  0.999999995,
                                  9.999999995,
                                  -9.999999995,
                                  0.000000004999999,
                                  123456789.123456785,
                                  4503599627370495.5,
                                  9007199254740993.0,
                                  1e15 + 0.3,
                                  1e22,
                                  1e23,
                                  1e300,
                                  -1e308,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  16777215.0,
                                  4294967295.0,
                                  0.1,
                                  0.7,
                                  2.675,
                                  1.005};
    // Values of every magnitude, and values exactly on or next to a half of the last decimal.
    std::uint64_t nSeed = 12345;
    auto next = [&nSeed] {
        nSeed += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = nSeed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    for (int i = 0; i < 20000; ++i) {
        // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2 to the
        // 53rd, so the quotient lies in [0, 1) without rounding. The exponent then runs from -40
        // to 39.
        const double dMantissa = static_cast<double>(next() >> 11) / 9007199254740992.0;
        const int nExponent = static_cast<int>(next() % 80) - 40;
        values.push_back((i % 2 ? -1 : 1) * std::ldexp(dMantissa, nExponent));
        // k + 0.5 over 1e8 is the midpoint between two texts: k = 12 gives 0.000000125, between
        // 0.00000012 and 0.00000013. The double nearest to it and that double's two neighbours
        // test the rounding from both sides.
        const double dHalf = (static_cast<double>(next() % 100000000) + 0.5) / 1e8;
        values.push_back(dHalf);
        values.push_back(std::nextafter(dHalf, 0.0));
        values.push_back(std::nextafter(dHalf, 1.0));
    }
    // Texts are compared instead of numbers, so the sign of zero and NaN are checked as well.
    for (double d : values)
        ASSERT_EQ(FormatDouble(d), printfText("%.8f", d)) << std::hexfloat << d;
}

TEST(XmlElementTest, ParseDoubleDoesNotTouchTheProcessLocale)
{
    // With a null locale setlocale just asks. The answer is copied because a later call may
    // overwrite the runtime's string.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_DOUBLE_EQ(ParseDouble("3.25"), 3.25);
    EXPECT_DOUBLE_EQ(ParseDouble("7"), 7.0);
    EXPECT_DOUBLE_EQ(ParseDouble("-12.5e1"), -125.0);
    EXPECT_DOUBLE_EQ(ParseDouble(""), 0.0);
    EXPECT_DOUBLE_EQ(ParseDouble("abc"), 0.0);
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
    // A comma locale for the process changes nothing for text with a point.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_DOUBLE_EQ(ParseDouble("3.25"), 3.25);
        // The locale belongs to the whole process; left in place, it would put a decimal comma
        // into the "%.8f" texts that another test compares with.
        std::setlocale(LC_NUMERIC, before.c_str());
    }
}

// Plain decimals are read without the runtime's conversion: every one must be the very double
// strtod makes of it, at the limits of that short way and just past them.
TEST(XmlElementTest, ParseDoubleGivesStrtodsDoubleBitForBit)
{
    // 9007199254740992 is 2 to the 53rd; the odd number after it has no double of its own and is
    // rounded. Among the later entries are forms that are no plain decimals or break off. They
    // must still read as strtod reads them: "1..5" as 1 and "0x1p3" as 8.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.0",
                                      "-0.0",
                                      "7",
                                      "007.500",
                                      "166.50000000",
                                      "-15667.61000000",
                                      "14635418.00000000",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "-9007199254740993.0",
                                      "0.1",
                                      "0.3",
                                      "2.675",
                                      "1.0000000000000002",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "4503599627370497.5",
                                      "1.",
                                      ".5",
                                      "-",
                                      "-.5",
                                      "1..5",
                                      "1.5.",
                                      "+1.5",
                                      " 1.5",
                                      "1.5 ",
                                      "1e5",
                                      "1.5x",
                                      "0x1p3",
                                      "-12.5e1",
                                      "inf",
                                      "nan"};
    std::uint64_t nSeed = 0x9E3779B97F4A7C15ull;
    // Shifts and exclusive ors turn a zero state into zero again, so the seed must not be 0.
    auto next = [&nSeed] {
        nSeed ^= nSeed << 13;
        nSeed ^= nSeed >> 7;
        nSeed ^= nSeed << 17;
        return nSeed;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string sDigits = std::to_string(next() % 10000000000000000000ull);
        // The point may fall before, within or behind the digits: "12345" split at 2 gives
        // "12.345", at 5 stays whole, and at 0 leaves an empty text or a lone sign.
        const std::size_t nPoint = next() % (sDigits.size() + 1);
        std::string sText = (i % 3 ? "" : "-") + sDigits.substr(0, nPoint);
        if (nPoint > 0 && nPoint < sDigits.size())
            sText += "." + sDigits.substr(nPoint);
        texts.push_back(sText);
    }
#ifdef _WIN32
    // The reference reads in a "C" locale of its own, so it expects a point whatever the process
    // locale is.
    _locale_t loc = _create_locale(LC_NUMERIC, "C");
    auto strtodC = [loc](const char* sz) { return _strtod_l(sz, nullptr, loc); };
#else
    locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    auto strtodC = [loc](const char* sz) { return strtod_l(sz, nullptr, loc); };
#endif
    ASSERT_TRUE(loc);
    for (const std::string& sText : texts) {
        const double dExpected = strtodC(sText.c_str());
        const double dRead = ParseDouble(sText);
        // Comparing the bytes tells -0.0 from 0.0 and lets a NaN equal itself; == would do
        // neither.
        ASSERT_EQ(std::memcmp(&dRead, &dExpected, sizeof(double)), 0)
            << sText << ": " << std::hexfloat << dRead << " instead of " << dExpected;
    }
#ifdef _WIN32
    _free_locale(loc);
#else
    freelocale(loc);
#endif
}

TEST(XmlElementTest, IteratorEndsAtNull)
{
    CXmlElement root(nullptr, "r");
    POSITION pos = root.GetFirstItemPos();
    EXPECT_EQ(pos, nullptr);
    // A null position is a valid argument and gives null.
    EXPECT_EQ(root.GetNextItem(pos), nullptr);
}

// Many distinct names under one parent go through the name index; lookups and removal must
// behave exactly as the plain scan does.
TEST(XmlElementTest, ManyDistinctNames)
{
    CXmlElement root(nullptr, "r");
    for (int i = 0; i < 200; ++i)
        root.AddItem(("n" + FormatInt(i)).c_str(), i);
    // The even names come again in capitals and join the chains already there, so there are still
    // 200 entries; "n150" now holds 150 followed by 1150.
    for (int i = 0; i < 200; i += 2)
        root.AddItem(("N" + FormatInt(i)).c_str(), i + 1000);
    EXPECT_EQ(Entries(root).size(), 200u);
    EXPECT_EQ(root.GetItemValueI("N150"), 150);
    EXPECT_EQ(root.GetItem("n150")->GetSibling()->GetValue(), "1150");
    CXmlElement* p = root.GetItem("n150");
    // The index must pass from the removed element to its successor, or the next lookup would
    // return a deleted element.
    ASSERT_TRUE(root.RemoveItem(p));
    delete p;
    EXPECT_EQ(root.GetItemValue("n150"), "1150");
    p = root.GetItem("n150");
    ASSERT_TRUE(root.RemoveItem(p));
    delete p;
    EXPECT_EQ(root.GetItem("n150"), nullptr);
    EXPECT_EQ(Entries(root).size(), 199u);
    root.AddItem("n150", "back");
    EXPECT_EQ(Entries(root).back(), "n150");
}

TEST(XmlElementTest, HeapElementsComeFromThePool)
{
    // Other elements may be alive already, so the later counts are taken relative to this one.
    const std::size_t nUsed = CXmlElement::GetPoolUsedCount();
    {
        CXmlElement root(nullptr, "r");  // not on the heap
        EXPECT_EQ(CXmlElement::GetPoolUsedCount(), nUsed);
        for (int i = 0; i < 1500; ++i)
            root.AddItem("a");
        EXPECT_EQ(CXmlElement::GetPoolUsedCount(), nUsed + 1500);
        EXPECT_GE(CXmlElement::GetPoolBlockCount(), 2u);
    }
    EXPECT_EQ(CXmlElement::GetPoolUsedCount(), nUsed);
    // The last element gone, the pool keeps no memory.
    if (nUsed == 0) {
        EXPECT_EQ(CXmlElement::GetPoolBlockCount(), 0u);
    }
}

TEST(XmlElementTest, LongChainsAndDeepTreesAreDestroyedWithoutRecursion)
{
    auto pRoot = std::make_unique<CXmlElement>(nullptr, "r");
    // A destructor that called itself for each sibling or level would need up to 100000 nested
    // calls here.
    for (int i = 0; i < 100000; ++i)
        pRoot->AddItem("task", i);
    CXmlElement* p = pRoot.get();
    for (int i = 0; i < 100000; ++i)
        p = p->AddItem("d");
    EXPECT_EQ(pRoot->FindItem("task", "99999", TRUE)->GetValue(), "99999");
    // Finding nothing takes the search through all 200001 elements, the deep branch included, so
    // it must manage without recursion too.
    EXPECT_EQ(pRoot->FindItem("none", "", TRUE), nullptr);
    pRoot.reset();
}

}  // namespace

// The numbers the importers read: atoi's reading, held to the range of an int.
TEST(XmlNumberTest, ParseIntReadsAsAtoiAndSaturates)
{
    // White space and one sign are passed over, then digits are read up to the first other
    // character, so "- 5" gives 0. The last case is beyond 64 bits as well, so the value has to be
    // held at the limit while it is being read.
    const struct {
        const char* szValue;
        int nExpected;
    } cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+3", 3},
        {"\t\n12", 12},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInt(c.szValue), c.nExpected) << '"' << c.szValue << '"';
}
