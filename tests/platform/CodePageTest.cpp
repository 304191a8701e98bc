// The system code page, the conversions between code pages and UTF-8, and the encoding names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CodePage.h"
#include "CodePageScope.h"

namespace {

// The pages that must give each of the 256 byte values a character of its own. The round-trip test
// walks this list.
const unsigned s_aSingleBytePages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 28591, 28605};

// A lossless round trip needs a distinct character even for bytes the page leaves undefined. The
// table below shows how: 0x81 in 1252 becomes U+0081, and 0xAA in 1253 becomes the private-use
// character U+F8F9. If two bytes shared a character, the way back could restore only one of them.
TEST(CodePage, EverySingleByteStringSurvivesTheRoundTripThroughUnicode)
{
    // Holds the values 0 to 255 in order, including a zero at the front, so the conversions must
    // go by the string's length and not stop at a terminator.
    std::string sAllBytes;
    for (int i = 0; i < 256; ++i)
        sAllBytes += static_cast<char>(i);
    for (unsigned nCodePage : s_aSingleBytePages) {
        SCOPED_TRACE(nCodePage);
        std::string sUtf8;
        ASSERT_TRUE(platform::MultiByteToUtf8(nCodePage, sAllBytes, sUtf8));
        std::string sCheck;
        // Converting from UTF-8 to UTF-8 serves as a validity check, since that conversion refuses
        // ill-formed input.
        EXPECT_TRUE(platform::MultiByteToUtf8(platform::CP_UTF8, sUtf8, sCheck)) << "not valid UTF-8";
        // The lower half is plain ASCII in these pages, and ASCII is one identical byte in UTF-8,
        // so the first 128 bytes must come through unchanged.
        EXPECT_EQ(sAllBytes.substr(0, 128), sUtf8.substr(0, 128));
        // Starts as true so that the check below proves the call wrote false, not merely that it
        // left the flag alone.
        bool bUsedDefault = true;
        EXPECT_EQ(sAllBytes, platform::Utf8ToMultiByte(nCodePage, sUtf8, &bUsedDefault));
        EXPECT_FALSE(bUsedDefault);
    }
}

// One byte in one code page and the UTF-8 form of its character. The same row is used for decoding
// and for encoding, so the mapping must hold in both directions.
struct KnownChar {
    unsigned nCodePage;
    unsigned char nByte;
    const char* szUtf8;
};

// Defined characters, and bytes the code page leaves undefined as Windows maps them, with the
// UTF-8 bytes of the character each stands for.
const KnownChar s_aKnownChars[] = {
    {1250, 0x8A, "\xC5\xA0"},     {1250, 0xA5, "\xC4\x84"},     {1250, 0x81, "\xC2\x81"},
    {1250, 0x98, "\xC2\x98"},     {1251, 0xC0, "\xD0\x90"},     {1251, 0xFF, "\xD1\x8F"},
    {1251, 0x88, "\xE2\x82\xAC"}, {1251, 0x98, "\xC2\x98"},     {1252, 0x80, "\xE2\x82\xAC"},
    {1252, 0x9F, "\xC5\xB8"},     {1252, 0xE9, "\xC3\xA9"},     {1252, 0x81, "\xC2\x81"},
    {1252, 0x8D, "\xC2\x8D"},     {1252, 0x8F, "\xC2\x8F"},     {1252, 0x90, "\xC2\x90"},
    {1252, 0x9D, "\xC2\x9D"},     {1253, 0xC1, "\xCE\x91"},     {1253, 0xA2, "\xCE\x86"},
    {1253, 0x81, "\xC2\x81"},     {1253, 0xAA, "\xEF\xA3\xB9"}, {1253, 0xD2, "\xEF\xA3\xBA"},
    {1253, 0xFF, "\xEF\xA3\xBB"}, {1254, 0xD0, "\xC4\x9E"},     {1254, 0xFD, "\xC4\xB1"},
    {1254, 0x8E, "\xC2\x8E"},     {1255, 0xE0, "\xD7\x90"},     {1255, 0xA4, "\xE2\x82\xAA"},
    {1255, 0xCA, "\xD6\xBA"},     {1255, 0xD9, "\xEF\xA2\x8D"}, {1255, 0xFF, "\xEF\xA2\x96"},
    {1255, 0x8A, "\xC2\x8A"},     {1256, 0xC7, "\xD8\xA7"},     {1256, 0x81, "\xD9\xBE"},
    {1256, 0xFF, "\xDB\x92"},     {1257, 0xC0, "\xC4\x84"},     {1257, 0xA1, "\xEF\xA3\xBC"},
    {1257, 0xA5, "\xEF\xA3\xBD"}, {1257, 0x8D, "\xC2\xA8"},     {1258, 0xD0, "\xC4\x90"},
    {1258, 0xCC, "\xCC\x80"},     {1258, 0xFE, "\xE2\x82\xAB"}, {1258, 0x9D, "\xC2\x9D"},
    {28591, 0x80, "\xC2\x80"},    {28591, 0xE9, "\xC3\xA9"},    {28605, 0xA4, "\xE2\x82\xAC"},
    {28605, 0xBC, "\xC5\x92"},    {28605, 0xE9, "\xC3\xA9"},
};

TEST(CodePage, MapsKnownCharactersBothWays)
{
    for (const auto& known : s_aKnownChars) {
        // The code page prints in decimal because it is streamed before std::hex. The cast to
        // unsigned makes the byte print as a number instead of a character.
        SCOPED_TRACE(testing::Message() << known.nCodePage << " byte " << std::hex << unsigned(known.nByte));
        std::string sByte(1, static_cast<char>(known.nByte));
        std::string sUtf8;
        ASSERT_TRUE(platform::MultiByteToUtf8(known.nCodePage, sByte, sUtf8));
        EXPECT_EQ(known.szUtf8, sUtf8);
        EXPECT_EQ(sByte, platform::Utf8ToMultiByte(known.nCodePage, known.szUtf8));
    }
}

// UTF-8 input, the bytes expected in the code page, and whether a '?' had to be put in. Both texts
// are zero-terminated, so a row cannot hold a zero byte.
struct ReplaceCase {
    unsigned nCodePage;
    const char* szUtf8;
    const char* szBytes;
    bool bUsedDefault;
};

// How the '?' are counted in ill-formed input: E2 82 is a correct start of a three-byte character,
// so the pair is one part and gives one '?'. In ED A0 80 the second byte may not follow ED, so
// each byte stands alone and gives three. F4 90 80 80 gives four for the same reason, as F4 allows
// only 80 to 8F next. Some literals are split in two because a hex escape would otherwise swallow
// a following letter such as 'b' as another digit.
const ReplaceCase s_aReplaceCases[] = {
    {1252, "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80", false},
    {1252, "\xD0\x96", "?", true},  // Cyrillic Zhe
    {1251, "\xD0\x96", "\xC6", false},
    {1251, "\xC3\xA9", "?", true},
    {1252,
     "a\xF0\x9F\x98\x80"
     "b",
     "a?b", true},  // outside the BMP: one '?'
    {28591, "\xE2\x82\xAC", "?", true},
    {28605, "\xE2\x82\xAC", "\xA4", false},
    {28605, "\xC2\xA4", "?", true},  // the currency sign gave way to the euro
    {20127, "abc\x7F", "abc\x7F", false},
    {20127, "\xC3\xA9", "?", true},
    {1252, "", "", false},
    // Malformed input: one '?' for each maximal ill-formed part.
    {1252, "a\xC3", "a?", true},
    {1252,
     "A\xE2\x82"
     "B",
     "A?B", true},
    {1252, "\xC0\xAF", "??", true},
    {1252, "\xED\xA0\x80", "???", true},
    {1252, "\xFF", "?", true},
    {1252,
     "a\xE2\x82"
     "b\xF0\x9F\x98",
     "a?b?", true},
    {65001, "ok \xE2\x82\xAC", "ok \xE2\x82\xAC", false},
    {65001, "x\x80y\xF4\x90\x80\x80", "x?y????", true},
};

TEST(CodePage, ReplacesWhatTheCodePageCannotHold)
{
    for (const auto& replace : s_aReplaceCases) {
        SCOPED_TRACE(testing::Message() << replace.nCodePage << " " << replace.szUtf8);
        // Preset to the opposite of the expected answer, so a call that never writes the flag
        // fails in both kinds of row.
        bool bUsedDefault = !replace.bUsedDefault;
        EXPECT_EQ(replace.szBytes, platform::Utf8ToMultiByte(replace.nCodePage, replace.szUtf8, &bUsedDefault));
        EXPECT_EQ(replace.bUsedDefault, bUsedDefault);
    }
    // The flag is optional: with a null pointer the replacement still happens and goes unreported.
    EXPECT_EQ("?", platform::Utf8ToMultiByte(1252, "\xD0\x96", nullptr));
}

TEST(CodePage, ReplacesAlikeWhereverTheTextHasRunsOfAscii)
{
    // Runs of ASCII of every length around a word, up to two blocks of eight, before and after
    // a character the page has, one it lacks and an ill-formed byte.
    for (std::size_t nRun = 0; nRun <= 17; ++nRun) {
        // Lengths 0 to 17 cover no run at all, runs just below, at and above 8 and 16, and the
        // special characters at shifting offsets. A conversion that handles ASCII in blocks must
        // give the same result as one going byte by byte.
        const std::string sRun(nRun, 'x');
        // With an empty run the three special parts touch. The 0x80 is still ill-formed then,
        // because the two-byte character before it is already complete.
        const std::string sUtf8 = sRun + "\xC3\xA9" + sRun + "\xD0\x96" + sRun + "\x80" + sRun;
        // The expected bytes per page for the same input. Each page lacks at least the ill-formed
        // byte, so the flag must come back true for each row.
        struct Case {
            unsigned nCodePage;
            std::string sExpected;
        } const kCases[] = {
            {1252, sRun + "\xE9" + sRun + "?" + sRun + "?" + sRun},
            {1251, sRun + "?" + sRun + "\xC6" + sRun + "?" + sRun},
            {65001, sRun + "\xC3\xA9" + sRun + "\xD0\x96" + sRun + "?" + sRun},
            {20127, sRun + "?" + sRun + "?" + sRun + "?" + sRun},
            {437, sRun + "?" + sRun + "?" + sRun + "?" + sRun},  // no such page: ASCII only
        };
        for (const Case& c : kCases) {
            bool bUsedDefault = false;
            EXPECT_EQ(platform::Utf8ToMultiByte(c.nCodePage, sUtf8, &bUsedDefault), c.sExpected)
                << c.nCodePage << " run " << nRun;
            EXPECT_TRUE(bUsedDefault) << c.nCodePage << " run " << nRun;
        }
        // Pure ASCII passes even through an unknown page without a replacement. At run length 0
        // this also covers the empty string.
        bool bUsedDefault = true;
        EXPECT_EQ(platform::Utf8ToMultiByte(437, sRun, &bUsedDefault), sRun);
        EXPECT_FALSE(bUsedDefault);
    }
}

// The bytes are a std::string, not a pointer, so that a row can hold a zero byte by giving its
// length.
struct Utf8Case {
    const char* szName;
    std::string sBytes;
    bool bValid;
};

// Many rows sit in pairs on either side of a limit. ED 9F BF is U+D7FF, the last code point before
// the surrogates, and ED A0 80 would be U+D800, the first of them. F4 8F BF BF is U+10FFFF, and F4
// 90 80 80 would be the one after it. The overlong rows spell a code point in more bytes than it
// needs, such as C0 AF for '/'.
const Utf8Case s_aUtf8Cases[] = {
    {"empty", "", true},
    {"ASCII with a zero", std::string("a\0b", 3), true},
    {"two bytes", "\xC2\xA0", true},
    {"three bytes", "\xE2\x82\xAC", true},
    {"four bytes", "\xF0\x9F\x98\x80", true},
    {"last before surrogates", "\xED\x9F\xBF", true},
    {"first after surrogates", "\xEE\x80\x80", true},
    {"highest code point", "\xF4\x8F\xBF\xBF", true},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "x",
     true},
    {"overlong slash", "\xC0\xAF", false},
    {"overlong zero", "\xC0\x80", false},
    {"overlong C1", "\xC1\xBF", false},
    {"overlong three bytes", "\xE0\x9F\xBF", false},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
    {"lead surrogate", "\xED\xA0\x80", false},
    {"trail surrogate", "\xED\xBF\xBF", false},
    {"surrogate pair as CESU", "\xED\xA0\xBD\xED\xB8\x80", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    {"F5 lead", "\xF5\x80\x80\x80", false},
    {"FF byte", "\xFF", false},
    {"lone continuation", "a\x80", false},
    {"truncated two", "a\xC3", false},
    {"truncated three", "\xE2\x82", false},
    {"truncated four", "\xF0\x9F\x98", false},
    {"interrupted",
     "\xC3"
     "a",
     false},
};

// Valid input must come out byte for byte, which includes a leading byte-order mark: it is kept,
// not stripped. For refused input only the result is checked, so nothing here fixes what the
// output string then holds.
TEST(CodePage, ValidatesUtf8)
{
    for (const auto& utf8 : s_aUtf8Cases) {
        SCOPED_TRACE(utf8.szName);
        std::string sOut;
        bool bResult = platform::MultiByteToUtf8(platform::CP_UTF8, utf8.sBytes, sOut);
        EXPECT_EQ(utf8.bValid, bResult);
        if (bResult) {
            EXPECT_EQ(utf8.sBytes, sOut);
        }
    }
}

// Decoding from US-ASCII is strict: one byte above 0x7F refuses the whole text. Encoding to it is
// lenient, as the replacement tests show, and writes '?' instead.
TEST(CodePage, UsAsciiRejectsHighBytes)
{
    std::string sOut;
    EXPECT_TRUE(platform::MultiByteToUtf8(20127, "plain", sOut));
    EXPECT_EQ("plain", sOut);
    EXPECT_FALSE(platform::MultiByteToUtf8(20127, "caf\xE9", sOut));
}

TEST(CodePage, UnknownCodePagesConvertNothing)
{
    std::string sOut;
    // Even plain ASCII is refused when the source page is unknown. The other direction differs:
    // Utf8ToMultiByte with 437 still passes ASCII through.
    EXPECT_FALSE(platform::MultiByteToUtf8(437, "abc", sOut));
    for (unsigned nCodePage : {1250u, 1258u, 20127u, 28591u, 28605u, 65001u})
        EXPECT_TRUE(platform::IsValidCodePage(nCodePage)) << nCodePage;
    // Includes the near neighbours of supported numbers: 1249 and 1259 enclose the range 1250 to
    // 1258, and 28592 follows 28591. A range check that is off by one fails here.
    for (unsigned nCodePage : {0u, 437u, 932u, 1200u, 1249u, 1259u, 28592u, 65000u})
        EXPECT_FALSE(platform::IsValidCodePage(nCodePage)) << nCodePage;
}

// One text in UTF-16. A row with bValid false leaves szUtf8 empty, and the test does not compare
// it.
struct Utf16Case {
    const char* szName;
    std::string sLittle;  // the units little-endian; the big-endian form is made by swapping
    bool bValid;
    const char* szUtf8;
};

// In the surrogate pair row the bytes 3D D8 00 DE are the units D83D and DE00. They join to
// 0x10000 + (0x3D << 10) + 0x200 = U+1F600, in UTF-8 F0 9F 98 80. Rows with zero bytes give their
// length, since a literal alone would end at the first zero.
const Utf16Case s_aUtf16Cases[] = {
    {"empty", "", true, ""},
    {"ASCII", std::string("A\0b\0", 4), true, "Ab"},
    {"euro", "\xAC\x20", true, "\xE2\x82\xAC"},
    {"BMP edge", "\xFF\xFF", true, "\xEF\xBF\xBF"},
    {"surrogate pair", std::string("x\0\x3D\xD8\x00\xDE", 6), true, "x\xF0\x9F\x98\x80"},
    {"highest pair", "\xFF\xDB\xFF\xDF", true, "\xF4\x8F\xBF\xBF"},
    {"lead at the end", std::string("x\0\x3D\xD8", 4), false, ""},
    {"lead before a letter", std::string("\x3D\xD8x\0", 4), false, ""},
    {"two leads", "\x3D\xD8\x3D\xD8", false, ""},
    {"lone trail", std::string("\x00\xDEx\0", 4), false, ""},
    {"odd length", std::string("A\0B", 3), false, ""},
};

TEST(CodePage, ConvertsUtf16InBothByteOrders)
{
    for (const auto& utf16 : s_aUtf16Cases) {
        SCOPED_TRACE(utf16.szName);
        std::string sBig = utf16.sLittle;
        // Swaps the two bytes of each unit. The bound i + 1 leaves the last byte of an odd-length
        // row in place, so that row stays odd and must be refused in both byte orders.
        for (size_t i = 0; i + 1 < sBig.size(); i += 2)
            std::swap(sBig[i], sBig[i + 1]);
        std::string sOut;
        EXPECT_EQ(utf16.bValid, platform::Utf16ToUtf8(utf16.sLittle, false, sOut));
        if (utf16.bValid) {
            EXPECT_EQ(utf16.szUtf8, sOut);
        }
        EXPECT_EQ(utf16.bValid, platform::Utf16ToUtf8(sBig, true, sOut));
        if (utf16.bValid) {
            EXPECT_EQ(utf16.szUtf8, sOut);
        }
    }
}

TEST(CodePage, NamesEachCodePageAsDeclarationsDo)
{
    const std::pair<unsigned, const char*> aNames[] = {
        {1250, "windows-1250"},
        {1251, "windows-1251"},
        {1252, "windows-1252"},
        {1253, "windows-1253"},
        {1254, "windows-1254"},
        {1255, "windows-1255"},
        {1256, "windows-1256"},
        {1257, "windows-1257"},
        {1258, "windows-1258"},
        {28591, "ISO-8859-1"},
        {28605, "ISO-8859-15"},
        {20127, "US-ASCII"},
        {65001, "UTF-8"},
        {0, ""},
        {437, ""},
    };
    // Unknown pages have an empty name, which cannot be looked up again, so only rows with a name
    // are also checked in the reverse direction.
    for (const auto& [nCodePage, szName] : aNames) {
        EXPECT_EQ(szName, platform::GetCodePageEncodingName(nCodePage));
        if (nCodePage != 0 && *szName) {
            EXPECT_EQ(nCodePage, platform::GetCodePageFromEncodingName(szName));
        }
    }
}

TEST(CodePage, FindsCodePagesByNameWhateverTheCase)
{
    // An answer of 0 means not found. A name must match as a whole: "windows-125" is too short,
    // "windows-12510" too long, and a leading blank is not trimmed. The "windows-" prefix does not
    // accept just any supported number either, as "windows-65001" shows.
    const std::pair<const char*, unsigned> aLookups[] = {
        {"utf-8", 65001},       {"UTF8", 65001},       {"Windows-1251", 1251},
        {"WINDOWS-1252", 1252}, {"cp1250", 1250},      {"CP1258", 1258},
        {"iso-8859-1", 28591},  {"ISO_8859-1", 28591}, {"Latin1", 28591},
        {"iso-8859-15", 28605}, {"LATIN9", 28605},     {"us-ascii", 20127},
        {"ASCII", 20127},       {"UTF-16", 0},         {"windows-65001", 0},
        {"windows-125", 0},     {"windows-12510", 0},  {"", 0},
        {" UTF-8", 0},          {"ISO-8859-2", 0},
    };
    for (const auto& [szName, nCodePage] : aLookups)
        EXPECT_EQ(nCodePage, platform::GetCodePageFromEncodingName(szName)) << szName;
}

// The scope object changes the system page for its block only. The value read first must be back
// once the block ends, or later tests would run under the wrong page.
TEST(CodePage, SystemCodePageFollowsTheTestSeam)
{
    unsigned nEnvironment = platform::GetACP();
    {
        CodePageScope cp(1251);
        EXPECT_EQ(1251u, platform::GetACP());
        EXPECT_EQ("\xD0\x90", platform::AnsiToUtf8("\xC0"));
        EXPECT_EQ("\xC0", platform::Utf8ToAnsi("\xD0\x90"));
        // CP_ACP stands for the current system page in both conversions, so it must follow the
        // scope too: byte C0 in 1251 is U+0410, in UTF-8 D0 90.
        std::string sOut;
        ASSERT_TRUE(platform::MultiByteToUtf8(platform::CP_ACP, "\xC0", sOut));
        EXPECT_EQ("\xD0\x90", sOut);
        EXPECT_EQ("\xC0", platform::Utf8ToMultiByte(platform::CP_ACP, "\xD0\x90"));
    }
    EXPECT_EQ(nEnvironment, platform::GetACP());
    {
        // With UTF-8 as the system page, well-formed text passes unchanged. Malformed text is
        // where the functions part: AnsiToUtf8 puts in U+FFFD and carries on, while
        // MultiByteToUtf8 with the UTF-8 page refuses it.
        CodePageScope cp(65001);
        bool bUsedDefault = true;
        EXPECT_EQ("\xD0\x96\xE2\x82\xAC", platform::Utf8ToAnsi("\xD0\x96\xE2\x82\xAC", &bUsedDefault));
        EXPECT_FALSE(bUsedDefault);
        // A malformed byte in the system's UTF-8 reads as U+FFFD, as the Windows conversion gives it.
        EXPECT_EQ("a\xEF\xBF\xBD"
                  "b",
                  platform::AnsiToUtf8("a\xFF"
                                       "b"));
        // A truncated sequence gives one U+FFFD for the whole part, not one per byte: E2 82 is one
        // and F0 9F 98 is one.
        EXPECT_EQ("a\xEF\xBF\xBD"
                  "b\xEF\xBF\xBD",
                  platform::AnsiToUtf8("a\xE2\x82"
                                       "b\xF0\x9F\x98"));
    }
}

// The environment is read once per process, so each setting is tried in a fresh process.
TEST(CodePage, SystemCodePageComesFromTheEnvironment)
{
    // The threadsafe style starts the test program anew for each death test instead of only
    // forking. A plain fork would inherit a setting this process has already read, and the changed
    // variable would have no effect.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* szOriginal = std::getenv("TASKCONV_CODEPAGE");
    // A copy is needed because the setenv and unsetenv calls below may invalidate the text getenv
    // points to.
    std::string sOriginal = szOriginal ? szOriginal : "";
    // A null value means the variable is unset. Anything but the complete number of a supported
    // page falls back to 1252: 1249 is a number but no such page, "1251x" has a trailing letter,
    // and the last value overflows.
    const std::pair<const char*, unsigned> aSettings[] = {
        {nullptr, 1252}, {"", 1252},    {"1251", 1251},  {"65001", 65001}, {"28605", 28605},
        {"1249", 1252},  {"abc", 1252}, {"1251x", 1252}, {"-1251", 1252},  {"99999999999999999999", 1252},
    };
    for (const auto& [szValue, nExpected] : aSettings) {
        SCOPED_TRACE(szValue ? szValue : "(unset)");
        if (szValue)
            setenv("TASKCONV_CODEPAGE", szValue, 1);
        else
            unsetenv("TASKCONV_CODEPAGE");
        // The child reads the page from the environment, overrides it with 1253, then passes 0 to
        // drop the override and must see the first value again. The exit status carries the
        // verdict, because a failed expectation inside the child would not count in the parent.
        EXPECT_EXIT(
            {
                unsigned nFirst = platform::GetACP();
                platform::SetACPForTesting(1253);
                unsigned nSeam = platform::GetACP();
                platform::SetACPForTesting(0);
                std::exit(nFirst == nExpected && nSeam == 1253 && platform::GetACP() == nExpected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
    // Puts the variable back for later tests, telling unset from empty. The old pointer is only
    // tested for null here; the text comes from the copy.
    if (szOriginal)
        setenv("TASKCONV_CODEPAGE", sOriginal.c_str(), 1);
    else
        unsetenv("TASKCONV_CODEPAGE");
}

TEST(CodePage, LocaleInfoAnswersTheCodePageAsText)
{
    CodePageScope cp(1251);
    // Filled with 'x' so that a missing terminator shows: "1251" without its zero would read on
    // into the remaining letters.
    char szData[8] = "xxxxxxx";
    // The count includes the terminating zero, so four digits give 5. A buffer of exactly 5 is
    // enough, as the next call shows.
    EXPECT_EQ(5, platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDEFAULTANSICODEPAGE,
                                          szData, sizeof(szData)));
    EXPECT_STREQ("1251", szData);
    EXPECT_EQ(5, platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDEFAULTANSICODEPAGE,
                                          szData, 5));
    // Too small for the zero: nothing is answered.
    EXPECT_EQ(0, platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDEFAULTANSICODEPAGE,
                                          szData, 4));
    // A size of 0 asks for the size needed.
    EXPECT_EQ(5, platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDEFAULTANSICODEPAGE,
                                          nullptr, 0));
    // An information type other than the code page gets 0, even with ample room in the buffer.
    EXPECT_EQ(0, platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, 0x0002, szData, sizeof(szData)));

    CodePageScope utf8(65001);
    // Five digits and the zero fill these six bytes exactly.
    char szSix[6] = {};
    EXPECT_EQ(6, platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDEFAULTANSICODEPAGE,
                                          szSix, sizeof(szSix)));
    EXPECT_STREQ("65001", szSix);
}

}  // namespace
