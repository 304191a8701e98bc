// Automation dates (local time) to the host's 32-bit seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OutlookImporter.h"
#include "ScopedTimeZone.h"

namespace {

struct DateCase {
    const char* szZone;
    double dDate;
    time32_t tExpected;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.szZone << " " << c.dDate; }

class OleDateToTime : public ::testing::TestWithParam<DateCase> {};

TEST_P(OleDateToTime, ConvertsTheLocalWallClockTime)
{
    CScopedTimeZone zone(GetParam().szZone);
    EXPECT_EQ(COutlookImporter::OleDateToTime(GetParam().dDate), GetParam().tExpected);
}

// 45474.0 is 1 July 2024, 45306.0 is 15 January 2024.
const DateCase kDates[] = {
    {"UTC", 0.0, 0},
    {"UTC", -1.5, 0},
    {"UTC", std::numeric_limits<double>::quiet_NaN(), 0},
    {"UTC", 949998.0, 0},  // Outlook's "no date"
    {"Europe/Berlin", 949998.0, 0},
    {"UTC", 25569.0, 0},           // 1 January 1970, 00:00 UTC is the epoch itself
    {"UTC", 25568.5, -43200},      // before 1970: negative, as far as 32 bits reach
    {"UTC", 23743.0, -157766400},  // 1 January 1965
    {"UTC", 732.0, -2145916800},   // 1 January 1902
    {"UTC", 300.0, -1},            // 1900: beyond them
    {"UTC", 50424.0, 2147472000},  // 19 January 2038, 00:00: still within 32 bits
    {"UTC", 50425.0, -1},          // 20 January 2038: past them
    {"UTC", 45474.0, 1719792000},
    {"UTC", 45474.75, 1719856800},
    // Summer time: local midnight is 22:00 UTC of the day before, not an hour later.
    {"Europe/Berlin", 45474.0, 1719784800},
    // A late-evening summer date stays on its day.
    {"Europe/Berlin", 45474.0 + 23.5 / 24, 1719869400},
    // Winter: one hour ahead of UTC.
    {"Europe/Berlin", 45306.0, 1705273200},
    // Rounded to the nearest second.
    {"UTC", 45474.0 + 0.4 / 86400, 1719792000},
    {"UTC", 45474.0 + 0.6 / 86400, 1719792001},
};

INSTANTIATE_TEST_SUITE_P(Dates, OleDateToTime, ::testing::ValuesIn(kDates));

}  // namespace
