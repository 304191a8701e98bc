// The well-formedness pass on its own: which first fault it reports (offset, line, column,
// reason) or that it finds none, on both sides of each fast path (few and many attribute names,
// long text runs, references in text and in values).
#include <string>

#include <gtest/gtest.h>

#include "XmlWellFormedness.h"

namespace {

struct CCase {
    const char* szName;
    std::string sText;
    const char* szReason;  // null: no fault
    std::size_t nOffset;
    std::size_t nLine;
    std::size_t nColumn;
};

// Attributes n0="v" ... for the names given, in order, as one start tag's list.
std::string Attributes(std::initializer_list<const char*> names)
{
    std::string s;
    for (const char* sz : names)
        s += std::string(" ") + sz + "=\"v\"";
    return s;
}

TEST(XmlWellFormedness, FirstFaultOrNone)
{
    const std::string sMany = Attributes({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    const std::string sRun(5000, 'x');
    const CCase cases[] = {
        {"plain document", "<r a=\"1\" b='2'><e/>text</r>", nullptr, 0, 0, 0},
        {"two names, one repeated", "<r a=\"1\" a=\"2\"/>", "duplicate attribute \"a\"", 9, 1, 10},
        {"two names differing in case", "<r a=\"1\" A=\"2\"/>", nullptr, 0, 0, 0},
        {"few names, the repeat not next to its first", "<r a=\"1\" b=\"2\" c=\"3\" a=\"4\"/>",
         "duplicate attribute \"a\"", 21, 1, 22},
        {"few names, two repeated: the earlier second occurrence", "<r b=\"1\" a=\"2\" a=\"3\" b=\"4\"/>",
         "duplicate attribute \"a\"", 15, 1, 16},
        {"many names, none repeated", "<r" + sMany + "/>", nullptr, 0, 0, 0},
        {"many names, one repeated far apart", "<r" + sMany + " b=\"x\"/>", "duplicate attribute \"b\"", 63, 1, 64},
        {"many names, two repeated: the earlier second occurrence", "<r" + sMany + " j=\"x\" a=\"y\"/>",
         "duplicate attribute \"j\"", 63, 1, 64},
        {"many names, one thrice", "<r" + sMany + " c=\"x\" c=\"y\"/>", "duplicate attribute \"c\"", 63, 1, 64},
        {"< in a value", "<r>\n<e a=\"1 < 2\"/></r>", "\"<\" in the value of attribute \"a\"", 12, 2, 9},
        {"< in a value after a duplicate", "<r a=\"1\" a=\"<\"/>", "duplicate attribute \"a\"", 9, 1, 10},
        {"< in a value before a duplicate", "<r a=\"<\" a=\"1\"/>", "\"<\" in the value of attribute \"a\"", 6, 1, 7},
        {"> and the other quote in values", "<r a=\"1 > 0\" b='\"'/>", nullptr, 0, 0, 0},
        {"bare & in text", "<r>fish & chips</r>", "\"&\" that begins no reference", 8, 1, 9},
        {"bare & after a long run of text", "<r>" + sRun + "&</r>", "\"&\" that begins no reference", 5003, 1, 5004},
        {"bare & in a value", "<r a=\"x & y\"/>", "\"&\" that begins no reference", 8, 1, 9},
        {"& ending the text", "<r/>&", "\"&\" that begins no reference", 4, 1, 5},
        {"undefined entity in text", "<r>\xC3\xA9&foo;</r>", "undefined entity \"&foo;\"", 5, 1, 5},
        {"undefined entity in a value", "<r a=\"&nbsp;\"/>", "undefined entity \"&nbsp;\"", 6, 1, 7},
        {"predefined entities everywhere", "<r a=\"&lt;&gt;&amp;&apos;&quot;\">&amp;" + sRun + "&lt;</r>", nullptr,
         0, 0, 0},
        {"character references", "<r a=\"&#65;&#x42;\">&#x1f600;&#10;</r>", nullptr, 0, 0, 0},
        {"empty character reference", "<r>&#;</r>", "malformed character reference", 3, 1, 4},
        {"hex digit in a decimal reference", "<r a=\"&#1F;\"/>", "malformed character reference", 6, 1, 7},
        {"character reference without ;", "<r>&#x41</r>", "malformed character reference", 3, 1, 4},
        {"& and < in a comment, CDATA and instruction",
         "<?pi & <?><r><!-- & < a=\"1\" a=\"1\" --><![CDATA[& <]]></r>", nullptr, 0, 0, 0},
        {"& in the document type", "<!DOCTYPE r [<!ENTITY e \"&x;\"><!-- & -->]><r/>", nullptr, 0, 0, 0},
        {"the first of two faults", "<r a=\"1\" a=\"2\">&bad;</r>", "duplicate attribute \"a\"", 9, 1, 10},
        // Markup it cannot follow is the parser's to refuse.
        {"unclosed value", "<r a=\"1 &bad;", "undefined entity \"&bad;\"", 8, 1, 9},
        {"unquoted value", "<r a=1 a=2/>&bad;", nullptr, 0, 0, 0},
        {"< alone", "<r>< a=\"1\" a=\"1\"/></r>", nullptr, 0, 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        platform::CXmlWellFormednessFault fault;
        const bool bWellFormed = platform::CheckXmlWellFormedness(c.sText, &fault);
        EXPECT_EQ(platform::CheckXmlWellFormedness(c.sText), bWellFormed);
        if (!c.szReason) {
            EXPECT_TRUE(bWellFormed) << fault.sReason;
            continue;
        }
        ASSERT_FALSE(bWellFormed);
        EXPECT_EQ(fault.sReason, c.szReason);
        EXPECT_EQ(fault.nOffset, c.nOffset);
        EXPECT_EQ(fault.nLine, c.nLine);
        EXPECT_EQ(fault.nColumn, c.nColumn);
    }
}

}  // namespace
