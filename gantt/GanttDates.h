// Conversions between the host's time values and the calendar dates and working-day counts of
// GanttProject files. Local time throughout, daylight saving included.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>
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

// Values kept per number (a day, a step of time), kUnknown until set: a window of consecutive
// numbers, indexed from its first: the few thousand days of a project take 8 bytes each in one
// block that stays in the processor's caches, where the nodes of a hash map are scattered among
// the import's allocations and each lookup misses. Numbers too far from the window for it to
// grow to them go to a map.
template <class T, T kUnknown>
class CNumberedValues {
public:
    // The value's place for a number.
    T& At(std::int64_t nNumber)
    {
        const auto nIndex = static_cast<std::uint64_t>(nNumber - m_nFirst);
        return nIndex < m_aValues.size() ? m_aValues[nIndex] : Grow(nNumber);
    }
    // Forgets every value and gives the memory back.
    void Clear();

private:
    // The place of a number outside the window.
    T& Grow(std::int64_t nNumber);

    std::vector<T> m_aValues;
    std::int64_t m_nFirst = 0;
    std::unordered_map<std::int64_t, T> m_mapFar;
};

// GetLocalMidnight with the answer kept per calendar day: the runtime's conversion looks at the
// zone's rules (and, without TZ, at the zone file) on every call. The zone is read when a cache
// is first asked after its creation or a Clear and must not change until the next Clear, so a
// cache lives no longer than one import.
class CLocalMidnightCache {
public:
    bool Get(const COleDateTime& date, std::time_t& t);
    // Forgets every day and the zone, and gives the memory back.
    void Clear();

private:
    // The midnight of a day not yet kept, -1 when the runtime cannot represent it.
    std::time_t Compute(const platform::SYSTEMTIME& st);
    // The midnight from the zone's offsets where they show it to be the only one, and so the one
    // the runtime's conversion gives; false where it must be asked.
    bool FromOffsets(const platform::SYSTEMTIME& st, std::time_t& t);
    // The one offset east of UTC the zone has over [tFrom, tTo], seen from the offsets kept at
    // the times of a grid; false where it changes there or the runtime cannot say.
    bool OffsetOver(std::time_t tFrom, std::time_t tTo, long& nOffset);

    // Not yet asked; the runtime's own failure is -1.
    static constexpr std::time_t kUnknownTime = std::numeric_limits<std::time_t>::min();
    static constexpr long kUnknownOffset = std::numeric_limits<long>::min();
    static constexpr long kNoOffset = kUnknownOffset + 1;
    // Day number (whole days of the OLE date) to its midnight.
    CNumberedValues<std::time_t, kUnknownTime> m_days;
    // Step number of the grid to the zone's offset at that time, kNoOffset where the runtime
    // gave none.
    CNumberedValues<long, kUnknownOffset> m_gridOffsets;
    // Whether the zone has been read since the last Clear, and the offset east of UTC of the
    // last midnight found from offsets: the first guess for the next day.
    bool m_bZoneRead = false;
    long m_nOffset = 0;
    // The last day computed, and whether from offsets, without asking mktime.
    platform::SYSTEMTIME m_stPrevious{};
    bool m_bPreviousFromOffsets = false;
};
