// The date formatter with the pictures programs pass it.
#include <string>

#include <gtest/gtest.h>

#include "DateFormat.h"

using platform::GetDateFormatA;
using platform::SYSTEMTIME;

namespace {

// Sets only year, month and day and leaves the rest zero, the weekday included. No range is
// checked, so impossible dates such as month 13 reach the formatter.
SYSTEMTIME Date(int y, int m, int d)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<std::uint16_t>(y);
    st.wMonth = static_cast<std::uint16_t>(m);
    st.wDay = static_cast<std::uint16_t>(d);
    return st;
}

// Joins the text and the returned count, which includes the terminating zero: ten characters give
// "2009-02-26|11". A return of 0 becomes "failed".
std::string Format(const SYSTEMTIME& st, const char* szPicture)
{
    char buf[50] = "unchanged";
    int n = GetDateFormatA(0, 0, &st, szPicture, buf, 49);
    return n ? std::string(buf) + "|" + std::to_string(n) : "failed";
}

TEST(DateFormat, Pictures)
{
    // Quoted text is copied literally and a doubled quote inside it gives one quote. The weekday
    // must be worked out from the date: "Friday" is expected although the weekday field says 0,
    // which is Sunday.
    struct Case {
        int y, m, d;
        const char* szPicture;
        const char* szExpected;
    } const kCases[] = {
        {2009, 2, 26, "yyyy-MM-dd", "2009-02-26|11"},
        {2009, 12, 5, "yyyy-MM-dd", "2009-12-05|11"},
        {987, 1, 1, "yyyy-MM-dd", "failed"},  // before 1601 the formatter refuses
        {1601, 1, 1, "yyyy-MM-dd", "1601-01-01|11"},
        {2009, 2, 6, "d/M/yy", "6/2/09|7"},
        {2009, 2, 6, "dddd, MMMM d, yyyy", "Friday, February 6, 2009|25"},
        {2009, 2, 6, "ddd MMM", "Fri Feb|8"},
        {2009, 2, 6, "'day' d 'o''clock' gg", "day 6 o'clock A.D.|19"},
        {2009, 2, 30, "yyyy-MM-dd", "failed"},
        {2009, 13, 1, "yyyy-MM-dd", "failed"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Format(Date(c.y, c.m, c.d), c.szPicture), c.szExpected) << c.szPicture;
}

TEST(DateFormat, BufferSizes)
{
    SYSTEMTIME st = Date(2009, 2, 26);
    // A null buffer of size 0 asks for the size needed. Ten bytes are then too few, as the zero
    // needs the eleventh.
    EXPECT_EQ(GetDateFormatA(0, 0, &st, "yyyy-MM-dd", nullptr, 0), 11);
    char buf[11];
    EXPECT_EQ(GetDateFormatA(0, 0, &st, "yyyy-MM-dd", buf, 11), 11);
    EXPECT_STREQ(buf, "2009-02-26");
    EXPECT_EQ(GetDateFormatA(0, 0, &st, "yyyy-MM-dd", buf, 10), 0);
    EXPECT_EQ(GetDateFormatA(0, 0, &st, nullptr, buf, 11), 0);
    // No date: today's, which is at least ten characters in this picture.
    EXPECT_EQ(GetDateFormatA(0, 0, nullptr, "yyyy-MM-dd", buf, 11), 11);
}

}  // namespace
