// The date and working-day functions, each run under a zone without daylight saving and one
// with it.
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GanttDates.h"
#include "ScopedTimeZone.h"

namespace {

class GanttDates : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { m_pZone = std::make_unique<CScopedTimeZone>(GetParam()); }
    void TearDown() override { m_pZone.reset(); }

    // Local time of a time value, as text.
    static std::string Local(std::time_t t)
    {
        std::tm tmLocal{};
        localtime_r(&t, &tmLocal);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmLocal);
        return buf;
    }

private:
    std::unique_ptr<CScopedTimeZone> m_pZone;
};

INSTANTIATE_TEST_SUITE_P(Zones, GanttDates, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "UTC" ? std::string("UTC") : std::string("Berlin");
                         });

COleDateTime Day(int y, int m, int d, int h = 0) { return COleDateTime(y, m, d, h, 0, 0); }

TEST_P(GanttDates, ParseIsoDate)
{
    struct Case {
        const char* szText;
        bool bOk;
        int y, m, d;
    } const kCases[] = {
        {"2009-02-26", true, 2009, 2, 26},
        {"2009-2-5", true, 2009, 2, 5},
        {"2009-02-26T10:00", true, 2009, 2, 26},
        {" 2009- 02- 26", true, 2009, 2, 26},
        {"2008-02-29", true, 2008, 2, 29},
        {"20090226", false, 0, 0, 0},
        {"2009-02-29", false, 0, 0, 0},
        {"2009-13-01", false, 0, 0, 0},
        {"2009-02-30", false, 0, 0, 0},
        {"2009-00-10", false, 0, 0, 0},
        {"2009-02", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"next week", false, 0, 0, 0},
        {"0099-01-01", false, 0, 0, 0},  // before the calendar's first year
        // Only four digits are taken as the year, so the rest no longer matches the pattern.
        {"12009-01-01", false, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        COleDateTime date(1.0);
        EXPECT_EQ(ParseIsoDate(c.szText, date), c.bOk) << c.szText;
        if (c.bOk) {
            EXPECT_EQ(date.GetYear(), c.y) << c.szText;
            EXPECT_EQ(date.GetMonth(), c.m) << c.szText;
            EXPECT_EQ(date.GetDay(), c.d) << c.szText;
            EXPECT_EQ(date.m_dt, static_cast<double>(static_cast<long>(date.m_dt))) << "midnight";
        }
    }
}

TEST_P(GanttDates, ParseIsoDateToTimeGivesLocalMidnight)
{
    // 29 March 2009 is the day daylight saving began in Berlin (and 25 October 2009 the day it
    // ended): each must still give 00:00 of that day.
    for (const char* sz :
         {"2009-02-02", "2009-03-29", "2009-03-30", "2009-10-25", "2009-07-01", "1970-01-02", "2038-01-18"}) {
        std::time_t t = 0;
        ASSERT_TRUE(ParseIsoDateToTime(sz, t)) << sz;
        EXPECT_EQ(Local(t), std::string(sz) + " 00:00:00") << sz;
    }
    std::time_t t = 0;
    ASSERT_TRUE(ParseIsoDateToTime("2009-03-29", t));
    EXPECT_EQ(t, std::string(GetParam()) == "UTC" ? 1238284800 : 1238281200);

    std::time_t tKept = 12345;
    EXPECT_FALSE(ParseIsoDateToTime("2009-02-29", tKept));
    EXPECT_FALSE(ParseIsoDateToTime("garbage", tKept));
    EXPECT_EQ(tKept, 12345);
}

TEST_P(GanttDates, CachedMidnightIsTheRuntimesAnswer)
{
    // Every day of two years with both daylight-saving changes, times of day that must not
    // matter, days far apart that share digits, and dates the runtime cannot represent; each
    // asked twice, the second answer coming from the cache.
    std::vector<COleDateTime> dates;
    for (int i = 0; i < 731; ++i)
        dates.emplace_back(Day(2008, 1, 1).m_dt + i + (i % 3) * 0.3);
    // Whole days walked backwards and then far out both ways, so that the days kept move and
    // the farthest are kept apart.
    for (int i = 0; i < 2000; ++i)
        dates.emplace_back(Day(2012, 1, 1).m_dt - i);
    for (const COleDateTime& d : {Day(1800, 3, 1), Day(2400, 2, 29), Day(2497, 1, 1), Day(1500, 6, 1)})
        dates.push_back(d);
    for (const COleDateTime& d :
         {Day(1970, 1, 1), Day(1969, 12, 31), Day(1901, 12, 13), Day(2038, 1, 19), Day(2111, 1, 1), Day(100, 1, 1),
          Day(9999, 12, 31), Day(2009, 11, 1), Day(2009, 1, 11)})
        dates.push_back(d);
    dates.emplace_back();  // invalid
    dates.back().SetStatus(COleDateTime::invalid);
    CLocalMidnightCache cache;
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (const COleDateTime& d : dates) {
            std::time_t tExpected = 7, tCached = 7;
            const bool bExpected = GetLocalMidnight(d, tExpected);
            ASSERT_EQ(cache.Get(d, tCached), bExpected) << FormatIsoDate(d) << " pass " << nPass;
            if (bExpected) {
                ASSERT_EQ(tCached, tExpected) << FormatIsoDate(d) << " pass " << nPass;
            }
        }
    }
}

TEST_P(GanttDates, CountWorkingDays)
{
    struct Case {
        COleDateTime from, to;
        bool bInclusive;
        int nExpected;
    } const kCases[] = {
        {Day(2009, 2, 2), Day(2009, 2, 6), true, 5},  // Monday to Friday
        {Day(2009, 2, 2), Day(2009, 2, 8), true, 5},  // a whole week, Monday to Sunday
        {Day(2009, 2, 6), Day(2009, 2, 9), true, 2},  // Friday to Monday
        {Day(2009, 2, 7), Day(2009, 2, 7), true, 0},  // the same Saturday
        {Day(2009, 2, 4), Day(2009, 2, 4), true, 1},  // the same Wednesday
        {Day(2009, 2, 4), Day(2009, 2, 4), false, 0},
        {Day(2009, 2, 9), Day(2009, 2, 2), true, 0},  // from after to
        {Day(2009, 2, 2), Day(2009, 2, 6), false, 4},
        {Day(2009, 2, 2, 18), Day(2009, 2, 6, 1), true, 5},  // times of day do not count
        {Day(2009, 1, 1), Day(2009, 12, 31), true, 261},
        {Day(1899, 12, 25), Day(1899, 12, 31), true, 5},  // across day 0
    };
    for (const Case& c : kCases)
        EXPECT_EQ(CountWorkingDays(c.from, c.to, c.bInclusive), c.nExpected)
            << FormatIsoDate(c.from) << " " << FormatIsoDate(c.to) << " " << c.bInclusive;
}

TEST_P(GanttDates, CountWorkingDaysMatchesADayByDayWalk)
{
    const COleDateTime start = Day(2008, 12, 20);
    for (int nFrom = 0; nFrom < 14; ++nFrom) {
        for (int nTo = -3; nTo < 40; ++nTo) {
            COleDateTime from(start.m_dt + nFrom), to(start.m_dt + nTo);
            int nWalk = 0;
            for (double d = from.m_dt; d < to.m_dt + 1; d += 1) {
                int nWeekday = COleDateTime(d).GetDayOfWeek();
                nWalk += nWeekday != 1 && nWeekday != 7;
            }
            ASSERT_EQ(CountWorkingDays(from, to, true), nWalk) << nFrom << " " << nTo;
        }
    }
}

TEST_P(GanttDates, NthWorkingDayIsTheInverseOfTheCount)
{
    struct Case {
        COleDateTime from;
        int nDays;
        const char* szEnd;
    } const kCases[] = {
        {Day(2009, 2, 2), 5, "2009-02-06"},  // Monday plus 5 ends on Friday
        {Day(2009, 2, 2), 1, "2009-02-02"},
        {Day(2009, 2, 6), 2, "2009-02-09"},  // Friday plus 2 ends on Monday
        {Day(2009, 2, 7), 1, "2009-02-09"},  // a Saturday start counts from Monday
        {Day(2009, 2, 8), 6, "2009-02-16"},
        {Day(2024, 5, 27), 25, "2024-06-28"},
        {Day(2009, 2, 4, 15), 3, "2009-02-06"},
    };
    for (const Case& c : kCases) {
        COleDateTime end;
        ASSERT_TRUE(GetNthWorkingDay(c.from, c.nDays, end));
        EXPECT_EQ(FormatIsoDate(end), c.szEnd) << FormatIsoDate(c.from) << " + " << c.nDays;
        EXPECT_EQ(CountWorkingDays(c.from, end, true), c.nDays);
    }
    // Every start in two weeks and every count up to ten: the end is a working day whose count
    // from the start is the number asked for.
    for (int nFrom = 0; nFrom < 14; ++nFrom) {
        COleDateTime from(Day(2009, 3, 23).m_dt + nFrom);
        for (int n = 1; n <= 10; ++n) {
            COleDateTime end;
            ASSERT_TRUE(GetNthWorkingDay(from, n, end));
            EXPECT_EQ(CountWorkingDays(from, end, true), n);
            EXPECT_NE(end.GetDayOfWeek(), 1);
            EXPECT_NE(end.GetDayOfWeek(), 7);
            EXPECT_EQ(CountWorkingDays(from, COleDateTime(end.m_dt - 1), true), n - 1);
        }
    }
    COleDateTime end;
    EXPECT_FALSE(GetNthWorkingDay(Day(2009, 2, 2), 0, end));
    EXPECT_FALSE(GetNthWorkingDay(Day(2009, 2, 2), -4, end));
    EXPECT_FALSE(GetNthWorkingDay(Day(9999, 12, 1), 100, end));
}

TEST_P(GanttDates, FormatIsoDateOfALocalTimeValue)
{
    std::time_t t = 0;
    ASSERT_TRUE(ParseIsoDateToTime("2009-02-26", t));
    EXPECT_EQ(FormatIsoDate(COleDateTime(t)), "2009-02-26");
    EXPECT_EQ(FormatIsoDate(COleDateTime(t + 86399)), "2009-02-26");
    EXPECT_EQ(FormatIsoDate(COleDateTime(t + 86400)), "2009-02-27");
    ASSERT_TRUE(ParseIsoDateToTime("2009-03-29", t));
    EXPECT_EQ(FormatIsoDate(COleDateTime(t)), "2009-03-29");
    // 1233964800 is 7 February 2009 00:00 UTC, still the 7th in Berlin.
    EXPECT_EQ(FormatIsoDate(COleDateTime(static_cast<std::time_t>(1233964800))), "2009-02-07");
    EXPECT_EQ(FormatIsoDate(Day(2009, 12, 5, 23)), "2009-12-05");

    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_EQ(FormatIsoDate(invalid), "");
    EXPECT_EQ(FormatIsoDate(COleDateTime(2009, 2, 30, 0, 0, 0)), "");
}

#ifndef _WIN32
// Midnights where the zone's offset changes near them, the cache's answer against mktime's:
// days skipped at midnight (the clocks going from 23:59:59 to 01:00) and repeated (00:59:59
// back to 00:00), a day left out where an island crossed the date line, half-hour daylight
// saving, the years before 1970 and those after 2038, where the zone file hands over to its rule.
TEST(GanttDatesZones, CachedMidnightNearChangesIsMktimes)
{
    struct Zone {
        const char* szName;
        bool bChangesAtMidnight;  // some day of the years below has no 00:00 of its own
    } const kZones[] = {
        {"America/Sao_Paulo", true},     // skipped 00:00 each October until 2018
        {"America/Havana", true},        // skipped in March, 00:00 twice in November
        {"Asia/Beirut", true},           // skipped in March
        {"Pacific/Apia", true},          // 30 December 2011 left out
        {"Australia/Lord_Howe", false},  // half an hour
        {"Europe/Berlin", false},
        {"America/New_York", false},
        {"UTC", false},
        // A rule without a file: Sao Paulo's old one, changing at midnight every year.
        {"<-03>3<-02>,M10.3.0/0,M2.3.0/0", true},
    };
    std::vector<COleDateTime> days;
    for (const auto& [nFirst, nLast] : {std::pair{1965, 1975}, std::pair{2005, 2020}, std::pair{2036, 2041}})
        for (double d = Day(nFirst, 1, 1).m_dt; d < Day(nLast + 1, 1, 1).m_dt; d += 1)
            days.emplace_back(d);
    // Out of order, as a project's tasks come, so that each day's first guess is some other's;
    // first a day with a plain midnight, so that both walks below start from its offset.
    for (std::size_t i = days.size() - 1; i > 0; --i)
        std::swap(days[i], days[(i * 7919) % (i + 1)]);
    days.insert(days.begin(), Day(2010, 1, 20));

    auto Installed = [](const std::string& sName) {
        if (sName == "UTC" || sName.find(',') != std::string::npos)
            return true;
        std::FILE* pFile = std::fopen(("/usr/share/zoneinfo/" + sName).c_str(), "rb");
        if (pFile)
            std::fclose(pFile);
        return pFile != nullptr;
    };
    int nZonesTried = 0;
    for (const Zone& zone : kZones) {
        const std::string sName = zone.szName;
        if (!Installed(sName))
            continue;
        ++nZonesTried;
        CScopedTimeZone tz(sName);
        // mktime's answer for a skipped or repeated midnight depends on the offset of its last
        // answer: the cache must give what asking it once for each new day, in order, gives.
        std::map<double, std::time_t> mapAsked;
        for (const COleDateTime& d : days) {
            if (!mapAsked.count(d.m_dt)) {
                ASSERT_TRUE(GetLocalMidnight(d, mapAsked[d.m_dt]));
            }
        }
        CLocalMidnightCache cache;
        int nWithoutMidnight = 0;
        for (int nPass = 0; nPass < 2; ++nPass) {
            for (const COleDateTime& d : days) {
                std::time_t tCached = 7;
                ASSERT_TRUE(cache.Get(d, tCached)) << sName << " " << FormatIsoDate(d);
                ASSERT_EQ(tCached, mapAsked[d.m_dt]) << sName << " " << FormatIsoDate(d) << " pass " << nPass;
                std::tm tmLocal{};
                localtime_r(&tCached, &tmLocal);
                nWithoutMidnight += tmLocal.tm_hour != 0 || tmLocal.tm_min != 0;
            }
        }
        // Without the zone's data the runtime takes UTC, and the test would show nothing.
        EXPECT_EQ(nWithoutMidnight > 0, zone.bChangesAtMidnight) << sName;
    }
    if (nZonesTried < static_cast<int>(std::size(kZones)))
        std::printf("[ NOTE     ] %d of %zu zones installed (tzdata)\n", nZonesTried, std::size(kZones));
}

TEST(GanttDatesZones, CacheReadsTheZoneAgainAfterClear)
{
    const COleDateTime day = Day(2009, 7, 1);
    CScopedTimeZone tz("Europe/Berlin");
    CLocalMidnightCache cache;
    std::time_t tBerlin = 0, tCached = 0;
    ASSERT_TRUE(GetLocalMidnight(day, tBerlin));
    ASSERT_TRUE(cache.Get(day, tCached));
    EXPECT_EQ(tCached, tBerlin);
    cache.Clear();
    // As a host would change it between two imports: the variable alone, the runtime not told.
    setenv("TZ", "America/New_York", 1);
    // A day not asked before, and the one asked before the zone changed; the cache asked first,
    // as mktime reads the zone itself.
    for (const COleDateTime& d : {Day(2009, 7, 2), day}) {
        ASSERT_TRUE(cache.Get(d, tCached));
        std::time_t tExpected = 0;
        ASSERT_TRUE(GetLocalMidnight(d, tExpected));
        EXPECT_EQ(tCached, tExpected) << FormatIsoDate(d);
    }
    EXPECT_NE(tCached, tBerlin);
}
#endif

}  // namespace
