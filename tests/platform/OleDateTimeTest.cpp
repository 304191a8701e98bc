// The OLE-style calendar date: day numbering, validation, weekdays, local time and the
// conversion to a system time.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "OleDateTime.h"
#include "ScopedTimeZone.h"

using platform::COleDateTime;
using platform::SYSTEMTIME;

namespace {

// The whole part counts days and the fraction is the time of day, so noon adds 0.5. Below zero the
// fraction still runs forward from midnight: -1.25 is day -1, 29 December, at a quarter of a day,
// 06:00. Each row is checked in both directions, parts to number and number to parts.
TEST(OleDateTime, DayNumbersCountFrom30December1899)
{
    struct Case {
        int y, m, d, h, mi, s;
        double dt;
    } const kCases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},    {1899, 12, 31, 0, 0, 0, 1.0},       {1900, 1, 1, 0, 0, 0, 2.0},
        {1900, 3, 1, 0, 0, 0, 61.0},  // 1900 is no leap year
        {1970, 1, 1, 0, 0, 0, 25569.0},  {2009, 2, 26, 12, 0, 0, 39870.5},   {2000, 2, 29, 6, 0, 0, 36585.25},
        {1899, 12, 29, 6, 0, 0, -1.25},  // before day 0 the time counts backwards
        {100, 1, 1, 0, 0, 0, -657434.0}, {9999, 12, 31, 0, 0, 0, 2958465.0},
    };
    for (const Case& c : kCases) {
        COleDateTime dt(c.y, c.m, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(dt.GetStatus(), COleDateTime::valid) << c.y << "-" << c.m << "-" << c.d;
        // The times used are halves and quarters of a day, which a double holds exactly.
        EXPECT_DOUBLE_EQ(dt.m_dt, c.dt) << c.y << "-" << c.m << "-" << c.d;
        COleDateTime back(c.dt);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.m);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
        EXPECT_EQ(back.GetSecond(), c.s);
    }
}

// A bad part is not carried over into the next unit (29 February 2009 does not become 1 March):
// the date turns invalid, and its readers answer -1 or false.
TEST(OleDateTime, OutOfRangePartsGiveAnInvalidDate)
{
    struct Case {
        int y, m, d, h, mi, s;
    } const kCases[] = {
        {2009, 2, 29, 0, 0, 0}, {2009, 13, 1, 0, 0, 0}, {2009, 0, 1, 0, 0, 0},  {2009, 4, 31, 0, 0, 0},
        {2009, 1, 0, 0, 0, 0},  {99, 1, 1, 0, 0, 0},    {10000, 1, 1, 0, 0, 0}, {2009, 1, 1, 24, 0, 0},
        {2009, 1, 1, 0, 60, 0}, {2009, 1, 1, 0, 0, 60}, {1900, 2, 29, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        COleDateTime dt;
        EXPECT_EQ(dt.SetDateTime(c.y, c.m, c.d, c.h, c.mi, c.s), 1);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(dt.GetDayOfWeek(), -1);
        SYSTEMTIME st{};
        EXPECT_FALSE(dt.GetAsSystemTime(st));
    }
    EXPECT_EQ(COleDateTime(2000, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::valid);
    // One day past either end of the range: 2958465 is 31 December 9999 and -657434 is 1 January
    // 100.
    EXPECT_EQ(COleDateTime(2958466.0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(-657435.0).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, WeekdaysRunFromSundayOneToSaturdaySeven)
{
    EXPECT_EQ(COleDateTime(0.0).GetDayOfWeek(), 7);                     // 30 December 1899, a Saturday
    EXPECT_EQ(COleDateTime(1.0).GetDayOfWeek(), 1);                     // Sunday
    EXPECT_EQ(COleDateTime(2009, 2, 2, 0, 0, 0).GetDayOfWeek(), 2);     // Monday
    EXPECT_EQ(COleDateTime(2009, 2, 6, 23, 59, 59).GetDayOfWeek(), 6);  // Friday
    EXPECT_EQ(COleDateTime(2024, 1, 6, 0, 0, 0).GetDayOfWeek(), 7);     // Saturday
    // The value here is -1.5, and the weekday comes from its day part -1, one before Saturday.
    // Rounding down to -2 would give Thursday.
    EXPECT_EQ(COleDateTime(1899, 12, 29, 12, 0, 0).GetDayOfWeek(), 6);  // Friday, before day 0
}

TEST(OleDateTime, SystemTimeCarriesTheParts)
{
    SYSTEMTIME st{};
    ASSERT_TRUE(COleDateTime(2009, 2, 26, 10, 30, 15).GetAsSystemTime(st));
    EXPECT_EQ(st.wYear, 2009);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 26);
    // One less than GetDayOfWeek, which counts Sunday as 1 and so has 5 for a Thursday.
    EXPECT_EQ(st.wDayOfWeek, 4);  // Thursday, 0 = Sunday
    EXPECT_EQ(st.wHour, 10);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wSecond, 15);
    EXPECT_EQ(st.wMilliseconds, 0);
    // A hair before midnight rounds up to the next day.
    ASSERT_TRUE(COleDateTime(39870.0 - 1e-7).GetAsSystemTime(st));
    // 1e-7 of a day is about 0.009 seconds, so the time rounds to 39870.0, midnight of the 26th;
    // the day has to move along with the hour.
    EXPECT_EQ(st.wDay, 26);
    EXPECT_EQ(st.wHour, 0);
}

TEST(OleDateTime, TimeValuesConvertThroughLocalTime)
{
    struct Case {
        const char* szZone;
        std::time_t t;
        int y, m, d, h, mi;
    } const kCases[] = {
        {"UTC", 0, 1970, 1, 1, 0, 0},
        {"UTC", 1233964800, 2009, 2, 7, 0, 0},
        {"Europe/Berlin", 1233964800, 2009, 2, 7, 1, 0},
        // 29 March 2009, 01:00 UTC: clocks in Berlin went from 02:00 to 03:00.
        {"Europe/Berlin", 1238288400, 2009, 3, 29, 3, 0},
        {"Europe/Berlin", 1238288399, 2009, 3, 29, 1, 59},
        // Summer time: two hours ahead.
        {"Europe/Berlin", 1246406400, 2009, 7, 1, 2, 0},
    };
    // The two values around the Berlin clock change differ by one second, yet their local times go
    // from 01:59 to 03:00, so a fixed offset per zone would fail.
    for (const Case& c : kCases) {
        // The zone is set before dt is built, because the constructor breaks the time value down
        // into local parts.
        CScopedTimeZone tz(c.szZone);
        COleDateTime dt(c.t);
        ASSERT_EQ(dt.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(dt.GetYear(), c.y) << c.szZone << " " << c.t;
        EXPECT_EQ(dt.GetMonth(), c.m) << c.szZone << " " << c.t;
        EXPECT_EQ(dt.GetDay(), c.d) << c.szZone << " " << c.t;
        EXPECT_EQ(dt.GetHour(), c.h) << c.szZone << " " << c.t;
        EXPECT_EQ(dt.GetMinute(), c.mi) << c.szZone << " " << c.t;
    }
}

}  // namespace
