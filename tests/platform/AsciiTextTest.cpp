/*
 * Checks the ASCII text helpers and the INI line parsers with literal inputs. The helpers compare,
 * fold, trim and match ends while treating only A to Z and a to z as letters, so bytes above 0x7F
 * pass through unchanged. The INI tests hand a raw line to TrimIniSpace first where it has outer
 * blanks or a trailing '\r', then ask one parser at a time whether the line is of its kind.
 */
#include "AsciiText.h"

#include <gtest/gtest.h>

#include <string>

#include "IniText.h"

namespace {

using namespace platform;

TEST(AsciiText, OrdersWithoutCaseBytesUnsignedAndPrefixesFirst)
{
    struct Case {
        const char* szA;
        const char* szB;
        int nExpected;
    };
    const Case cases[] = {
        {"apple", "APPLE", 0},
        {"Apple", "banana", -1},
        {"b", "A", 1},
        {"ab", "ABC", -1},
        {"", "", 0},
        {"", "a", -1},
        // Bytes above ASCII sort after every letter and do not fold ("\xC4" is not "\xE4").
        {"z", "\xC4", -1},
        {"\xC4", "\xE4", -1},
        {"[", "a", -1},  // '[' lies between 'Z' and 'a'
    };
    for (const Case& c : cases) {
        // Each pair is compared in both orders, so a row is listed once. The result must be
        // exactly -1, 0 or 1; another negative or positive number would fail.
        EXPECT_EQ(CompareNoCaseAscii(c.szA, c.szB), c.nExpected) << c.szA << " / " << c.szB;
        EXPECT_EQ(CompareNoCaseAscii(c.szB, c.szA), -c.nExpected) << c.szB << " / " << c.szA;
    }
}

TEST(AsciiText, FoldsTrimsAndMatchesEnds)
{
    EXPECT_EQ(ToUpperAscii(std::string("Mixed \xC3\xA4 text")), "MIXED \xC3\xA4 TEXT");
    EXPECT_EQ(ToLowerAscii(std::string("Mixed \xC3\x84 TEXT")), "mixed \xC3\x84 text");
    EXPECT_EQ(TrimAscii(" \t value \r\n", " \t\r\n"), "value");
    // Trimming stops at the first character outside the given set. '\r' is not in " \t", so the
    // outer '\r' stays and shields the blanks inside it.
    EXPECT_EQ(TrimAscii("\r value \r", " \t"), "\r value \r");
    EXPECT_EQ(TrimAscii(" \t ", " \t"), "");
    EXPECT_TRUE(StartsWithNoCaseAscii("HTTPS://host", "https://"));
    EXPECT_FALSE(StartsWithNoCaseAscii("http", "http://"));
    EXPECT_TRUE(EndsWithNoCaseAscii("tasks.ICS", ".ics"));
    // Text shorter than the suffix is no match, even though its letters agree with the suffix's
    // tail.
    EXPECT_FALSE(EndsWithNoCaseAscii("ics", ".ics"));
}

TEST(IniText, TellsSectionsEntriesAndCommentsApart)
{
    std::string sName, sValue;
    EXPECT_TRUE(IsIniBlankOrComment(TrimIniSpace(" \t\r")));
    EXPECT_TRUE(IsIniBlankOrComment("; note"));
    EXPECT_TRUE(IsIniBlankOrComment("# note"));

    EXPECT_TRUE(ParseIniSection(TrimIniSpace("  [ Importers\\Outlook ]\r"), sName));
    EXPECT_EQ(sName, "Importers\\Outlook");
    // Empty brackets are a section with an empty name, while a missing ']' makes the parse fail.
    EXPECT_TRUE(ParseIniSection("[]", sName));
    EXPECT_EQ(sName, "");
    EXPECT_FALSE(ParseIniSection("[unclosed", sName));
    EXPECT_FALSE(ParseIniSection("[", sName));

    // The split is at the first '=', so later ones belong to the value. Blanks around the name and
    // the value are dropped.
    EXPECT_TRUE(ParseIniEntry(TrimIniSpace(" key = a = b \r"), sName, sValue));
    EXPECT_EQ(sName, "key");
    EXPECT_EQ(sValue, "a = b");
    EXPECT_FALSE(ParseIniEntry("no equals sign", sName, sValue));
}

}  // namespace
