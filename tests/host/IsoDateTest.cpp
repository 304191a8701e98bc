// Dates under two time zones: written in local time with the offset, read back to the second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "CodePage.h"
#include "IsoDate.h"
#include "ScopedTimeZone.h"
#include "TaskListFile.h"

namespace {

// Checks that a 32-bit time in seconds since 1970 and its ISO text convert into one another, in
// UTC, Berlin and Amsterdam. A ZoneCase pairs a zone with the texts expected for a winter and a
// summer moment, and the parameterized tests run over kZones. In them the zone has to be set
// before the first conversion, since both the written offset and the reading of texts without one
// depend on it. The last two tests cover an offset that is no whole minute and texts that must be
// refused.
struct ZoneCase {
    const char* szZone;
    const char* szWinter;  // 1233529200
    const char* szSummer;  // 1246399200
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ZoneCase; without it a failing case would be shown as raw bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.szZone; }

const ZoneCase kZones[] = {
    {"UTC", "2009-02-01T23:00:00+00:00", "2009-06-30T22:00:00+00:00"},
    {"Europe/Berlin", "2009-02-02T00:00:00+01:00", "2009-07-01T00:00:00+02:00"},
};

class IsoDateInZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(IsoDateInZone, WritesLocalTimeWithTheOffsetInForce)
{
    CScopedTimeZone zone(GetParam().szZone);
    EXPECT_EQ(FormatIsoDateTime(1233529200), GetParam().szWinter);
    EXPECT_EQ(FormatIsoDateTime(1246399200), GetParam().szSummer);
}

TEST_P(IsoDateInZone, ReadsBackEveryWrittenSecond)
{
    CScopedTimeZone zone(GetParam().szZone);
    // In autumn the local hour from 02:00 comes twice in Berlin: 1256432399 is 02:59:59+02:00 and
    // the next second is 02:00:00+01:00, so the offset alone tells the two passes apart. 0 is left
    // out, because a task list takes it as no date.
    const time32_t kTimes[] = {std::numeric_limits<time32_t>::min(), -1, 1, 1233529200,
                               // 2009-03-29 00:59:59Z and 01:00:00Z around the spring change in Berlin,
                               // 2009-10-25 00:59:59Z and 01:00:00Z around the autumn one.
                               1238288399, 1238288400, 1256432399, 1256432400, std::numeric_limits<time32_t>::max()};
    for (time32_t t : kTimes) {
        std::string sText = FormatIsoDateTime(t);
        EXPECT_EQ(ParseIsoDateTime(sText), std::optional<time32_t>(t)) << sText;
    }
}

TEST_P(IsoDateInZone, ReadsOffsetsAnywhereAndLocalFormsInTheZone)
{
    CScopedTimeZone zone(GetParam().szZone);
    bool bBerlin = std::string(GetParam().szZone) == "Europe/Berlin";
    EXPECT_EQ(ParseIsoDateTime("2009-02-02T00:00:00+01:00"), 1233529200);
    EXPECT_EQ(ParseIsoDateTime("2009-02-01T23:00:00Z"), 1233529200);
    // 17:30 at 5:30 behind UTC is 23:00Z, and a space may stand in place of the T.
    EXPECT_EQ(ParseIsoDateTime("2009-02-01 17:30:00-05:30"), 1233529200);
    // A date alone means local midnight, which in Berlin comes 3600 seconds before midnight UTC;
    // the summer text below differs by 7200.
    EXPECT_EQ(ParseIsoDateTime("2009-02-02"), bBerlin ? 1233529200 : 1233532800);
    EXPECT_EQ(ParseIsoDateTime("2009-07-01T00:00:00"), bBerlin ? 1246399200 : 1246406400);
}

TEST_P(IsoDateInZone, TaskListTakesSecondsSince1970AndWritesThemAsLocalDates)
{
    CScopedTimeZone zone(GetParam().szZone);
    platform::SetACPForTesting(platform::CP_UTF8);
    CHostTaskTree tree;
    ReadTaskList(R"({"tasks": [{"title": "t", "dueDate": 1233529200, "startDate": 0}]})", "d.json", tree);
    EXPECT_EQ(tree.GetTaskDueDate(1, FALSE), 1233529200);
    EXPECT_EQ(tree.GetTaskStartDate(1), 0);
    std::string sJson = WriteTaskList(tree);
    EXPECT_NE(sJson.find(std::string("\"dueDate\": \"") + GetParam().szWinter + "\""), std::string::npos) << sJson;
    // A date that is not set is not written.
    EXPECT_EQ(sJson.find("startDate"), std::string::npos) << sJson;
    platform::SetACPForTesting(0);
}

INSTANTIATE_TEST_SUITE_P(Zones, IsoDateInZone, ::testing::ValuesIn(kZones));

TEST(IsoDate, AnOffsetWithSecondsIsWrittenInUtcAndReadsBackToTheSecond)
{
    // Amsterdam kept its local mean time, 00:19:32 ahead of UTC, until 1937.
    CScopedTimeZone zone("Europe/Amsterdam");
    // 50 years with 13 leap days are 18263 days, times 86400 seconds.
    const time32_t t1920 = -1577923200;  // 1920-01-01T00:00:00Z
    EXPECT_EQ(FormatIsoDateTime(t1920), "1920-01-01T00:00:00+00:00");
    EXPECT_EQ(ParseIsoDateTime(FormatIsoDateTime(t1920)), std::optional<time32_t>(t1920));
    // Whole-minute offsets stay local.
    EXPECT_EQ(FormatIsoDateTime(1233529200), "2009-02-02T00:00:00+01:00");
}

TEST(IsoDate, RefusesWhatIsNoDateOrDoesNotFit32Bits)
{
    // The last three are well-formed but out of range: 03:14:08Z is 2^31, one above the largest
    // time32_t, and 20:45:51Z is one below the smallest.
    const char* kBad[] = {"",
                          "2009",
                          "2009-02-30",
                          "2009-02-29",
                          "2009-00-10",
                          "2009-02-02T24:00:00Z",
                          "2009-02-02T10:60:00Z",
                          "2009-02-02T10:00Z",
                          "2009-02-02T10:00:00+1:00",
                          "2009-02-02T10:00:00+01:00x",
                          "2009-02-02T10:00:00 +01:00",
                          "02/02/2009",
                          "2038-01-19T03:14:08Z",
                          "1901-12-13T20:45:51Z",
                          "9999-12-31T23:59:59Z"};
    for (const char* sz : kBad)
        EXPECT_EQ(ParseIsoDateTime(sz), std::nullopt) << sz;
    // The counterparts that must pass: 29 February in a leap year, and the lowest second that
    // fits.
    EXPECT_EQ(ParseIsoDateTime("2008-02-29T00:00:00Z"), 1204243200);
    EXPECT_EQ(ParseIsoDateTime("1901-12-13T20:45:52Z"), std::numeric_limits<time32_t>::min());
}

}  // namespace
