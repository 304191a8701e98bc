// Conversions between the host's time values and the calendar dates and working-day counts of
// GanttProject files. Local time throughout, daylight saving included.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "OleDateTime.h"

using platform::COleDateTime;

// "yyyy-MM-dd" (one-digit month and day accepted, anything after the day ignored) to that day
// at 00:00; false for text that is no date or names an impossible day.
bool ParseIsoDate(const std::string& sText, COleDateTime& date);

// The same text to local midnight at the start of that day; false (t unchanged) when the text is
// no date or the runtime cannot represent the time.
bool ParseIsoDateToTime(const std::string& sText, std::time_t& t);

// Days from `from` to `to`, both cut to whole days, that are neither Saturday nor Sunday; with
// bInclusive the day of `to` counts too. 0 when `to` is not later than `from`.
int CountWorkingDays(const COleDateTime& from, const COleDateTime& to, bool bInclusive);

// "yyyy-MM-dd" of the date's day; empty for an invalid date.
std::string FormatIsoDate(const COleDateTime& date);

// The nDays-th working day counted from the day of `from`, which counts itself when it is a
// working day: the inverse of CountWorkingDays(from, end, true). False when nDays is below 1 or
// the day lies outside the calendar.
bool GetNthWorkingDay(const COleDateTime& from, int nDays, COleDateTime& end);

// Local midnight at the start of the date's day; false when the date is invalid or the runtime
// cannot represent the time.
bool GetLocalMidnight(const COleDateTime& date, std::time_t& t);

// GetLocalMidnight with the answer kept per calendar day: the runtime's conversion looks at the
// zone's rules (and, without TZ, at the zone file) on every call. The zone must not change
// while a cache is in use, so a cache lives no longer than one import.
class CLocalMidnightCache {
public:
    bool Get(const COleDateTime& date, std::time_t& t);
    // Forgets every day and gives the memory back.
    void Clear();

private:
    // The answer's place for a day number (whole days of the OLE date), kUnknown until asked.
    std::time_t& Slot(std::int32_t nDay);

    // A window of consecutive days, indexed from m_nFirstDay: the few thousand days of a
    // project take 8 bytes each in one block that stays in the processor's caches, where the
    // nodes of a hash map are scattered among the import's allocations and each lookup misses.
    // Days too far from the window for it to grow to them go to the map.
    std::vector<std::time_t> m_aDays;
    std::int32_t m_nFirstDay = 0;
    std::unordered_map<std::int32_t, std::time_t> m_mapFarDays;
};
