#include "GanttDates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "CivilDate.h"
#include "DateFormat.h"

namespace {

// Floor division and remainder for day numbers, which may be negative.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Working days among the whole days [0, nDay). Day 0 (30 December 1899) is a Saturday, so in
// every run of seven days from a multiple of seven the first two are the weekend.
long long WorkingDaysBefore(long long nDay)
{
    const long long nWeeks = FloorDiv(nDay, 7);
    const long long nRest = nDay - nWeeks * 7;
    return nWeeks * 5 + (nRest > 2 ? nRest - 2 : 0);
}

}  // namespace

namespace {

// What sscanf's "%Nd" takes: blanks skipped, a sign, then decimal digits, the sign counting
// towards the width. False when no digit came.
bool ScanInt(const char*& p, const char* pEnd, int nWidth, int& nValue)
{
    while (p < pEnd && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool bNegative = false;
    if (p < pEnd && (*p == '+' || *p == '-')) {
        bNegative = *p++ == '-';
        --nWidth;
    }
    int nDigits = 0;
    int n = 0;
    while (nDigits < nWidth && p < pEnd && *p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        ++nDigits;
    }
    if (nDigits == 0)
        return false;
    nValue = bNegative ? -n : n;
    return true;
}

}  // namespace

bool ParseIsoDate(const std::string& sText, COleDateTime& date)
{
    // "%4d-%2d-%2d" by hand: sscanf costs more than the rest of a task's dates together. A NUL
    // stops the scan as it stops sscanf's, being neither blank, sign, digit nor '-'.
    const char* p = sText.data();
    const char* pEnd = p + sText.size();
    int nYear = 0, nMonth = 0, nDay = 0;
    if (!ScanInt(p, pEnd, 4, nYear) || p == pEnd || *p++ != '-' || !ScanInt(p, pEnd, 2, nMonth) || p == pEnd ||
        *p++ != '-' || !ScanInt(p, pEnd, 2, nDay))
        return false;
    return date.SetDateTime(nYear, nMonth, nDay, 0, 0, 0) == 0 && date.GetStatus() == COleDateTime::valid;
}

namespace {

// Local midnight at the start of that calendar day, -1 when the runtime cannot represent it.
std::time_t MidnightOf(const platform::SYSTEMTIME& st)
{
    std::tm tmLocal{};
    tmLocal.tm_year = st.wYear - 1900;
    tmLocal.tm_mon = st.wMonth - 1;
    tmLocal.tm_mday = st.wDay;
    // Let the runtime decide whether daylight saving applies on that day.
    tmLocal.tm_isdst = -1;
    return std::mktime(&tmLocal);
}

}  // namespace

bool GetLocalMidnight(const COleDateTime& date, std::time_t& t)
{
    platform::SYSTEMTIME st{};
    if (!date.GetAsSystemTime(st))
        return false;
    t = MidnightOf(st);
    return t != static_cast<std::time_t>(-1);
}

namespace {

// The widest window, about 700 years of days (2 MB).
constexpr std::int64_t kMaxWindow = std::int64_t{1} << 18;

}  // namespace

template <class T, T kUnknown>
T& CNumberedValues<T, kUnknown>::Grow(std::int64_t nNumber)
{
    const std::int64_t nIndex = nNumber - m_nFirst;
    const auto nSize = static_cast<std::int64_t>(m_aValues.size());
    std::int64_t nFirst = nNumber - 512, nEnd = nNumber + 512;
    if (!m_aValues.empty()) {
        // Just enough to hold the number, else it is far; then grown by at least its size
        // towards the number, so that a project's days cost a few copies, within the widest
        // window.
        const std::int64_t nOldEnd = m_nFirst + nSize;
        nFirst = std::min(m_nFirst, nNumber);
        nEnd = std::max(nOldEnd, nNumber + 1);
        if (nEnd - nFirst > kMaxWindow)
            return m_mapFar.try_emplace(nNumber, kUnknown).first->second;
        if (nIndex < 0)
            nFirst = std::max(std::min(nFirst, m_nFirst - nSize), nEnd - kMaxWindow);
        else
            nEnd = std::min(std::max(nEnd, nOldEnd + nSize), nFirst + kMaxWindow);
    }
    std::vector<T> aValues(static_cast<std::size_t>(nEnd - nFirst), kUnknown);
    std::copy(m_aValues.begin(), m_aValues.end(), aValues.begin() + (m_nFirst - nFirst));
    m_aValues.swap(aValues);
    m_nFirst = nFirst;
    return m_aValues[static_cast<std::size_t>(nNumber - nFirst)];
}

template <class T, T kUnknown>
void CNumberedValues<T, kUnknown>::Clear()
{
    std::vector<T>().swap(m_aValues);
    std::unordered_map<std::int64_t, T>().swap(m_mapFar);
    m_nFirst = 0;
}

void CLocalMidnightCache::Clear()
{
    m_days.Clear();
    m_gridOffsets.Clear();
    m_bZoneRead = false;
    m_nOffset = 0;
    m_bPreviousFromOffsets = false;
}

bool CLocalMidnightCache::Get(const COleDateTime& date, std::time_t& t)
{
#ifndef _WIN32
    // The offsets below come from localtime_r, which reads the zone only the first time it is
    // called in the process: read it again, so that a zone set since the last import is seen.
    if (!m_bZoneRead) {
        tzset();
        m_bZoneRead = true;
    }
#endif
    // A whole day number names its day exactly; a time of day could round into the next day,
    // so such a date (no file's) is answered without the cache.
    if (date.GetStatus() != COleDateTime::valid || date.m_dt != std::floor(date.m_dt) || std::fabs(date.m_dt) > 1e8)
        return GetLocalMidnight(date, t);
    std::time_t& tDay = m_days.At(static_cast<std::int64_t>(date.m_dt));
    if (tDay == kUnknownTime) {
        platform::SYSTEMTIME st{};
        if (!date.GetAsSystemTime(st))
            return false;
        tDay = Compute(st);
    }
    t = tDay;
    return t != static_cast<std::time_t>(-1);
}

std::time_t CLocalMidnightCache::Compute(const platform::SYSTEMTIME& st)
{
    std::time_t t = 0;
    const bool bFromOffsets = FromOffsets(st, t);
    if (!bFromOffsets) {
        // glibc's mktime starts from the offset of its last answer, and where a midnight is
        // skipped or repeated, that start decides the answer. It is given the last day's, as
        // when it was asked for every day.
        if (m_bPreviousFromOffsets)
            MidnightOf(m_stPrevious);
        t = MidnightOf(st);
    }
    m_stPrevious = st;
    m_bPreviousFromOffsets = bFromOffsets;
    return t;
}

#ifndef _WIN32
namespace {

// Half the span around a midnight whose offset must be one: above the largest change of a
// zone's offset (a day, where islands crossed the date line).
constexpr std::time_t kQuietSpan = 36 * 60 * 60;
// The step of the grid of times whose offsets are kept: below the shortest time between two
// changes of a zone's rules in the time-zone database (four days), so that where two neighbours
// of the grid have the same offset, there is no change between them.
constexpr std::time_t kGridStep = 72 * 60 * 60;

}  // namespace

bool CLocalMidnightCache::OffsetOver(std::time_t tFrom, std::time_t tTo, long& nOffset)
{
    const long long nFirst = FloorDiv(tFrom, kGridStep);
    const long long nLast = -FloorDiv(-tTo, kGridStep);
    for (long long k = nFirst; k <= nLast; ++k) {
        long& nAt = m_gridOffsets.At(k);
        if (nAt == kUnknownOffset) {
            const std::time_t tAt = static_cast<std::time_t>(k * kGridStep);
            std::tm tmLocal{};
            nAt = localtime_r(&tAt, &tmLocal) ? tmLocal.tm_gmtoff : kNoOffset;
        }
        if (nAt == kNoOffset || (k != nFirst && nAt != nOffset))
            return false;
        nOffset = nAt;
    }
    return true;
}
#endif

bool CLocalMidnightCache::FromOffsets(const platform::SYSTEMTIME& st, std::time_t& t)
{
#ifdef _WIN32
    // The Windows runtime's conversion reads no file: asking it for each day costs little.
    (void)st;
    (void)t;
    return false;
#else
    // mktime (with the runtime deciding on daylight saving) looks for a time whose local time is
    // the midnight; glibc's also looks at the zone file again on every call. Where the zone has
    // one offset a span either side of midnight, wider than any change of offset, exactly one
    // time has that local time, and mktime finds it. Near a change (a midnight skipped or
    // repeated) mktime is asked.
    const std::int64_t nLocal = platform::DaysFromCivil(st.wYear, st.wMonth, st.wDay) * 86400;
    // The last day's offset first; when the span shows another, that one.
    long nOffset = m_nOffset;
    for (int nTry = 0; nTry < 2; ++nTry) {
        const std::time_t tGuess = static_cast<std::time_t>(nLocal - nOffset);
        long nQuiet = 0;
        if (!OffsetOver(tGuess - kQuietSpan, tGuess + kQuietSpan, nQuiet))
            return false;
        if (nQuiet == nOffset) {
            m_nOffset = nOffset;
            t = tGuess;
            return t != static_cast<std::time_t>(-1);
        }
        nOffset = nQuiet;
    }
    return false;
#endif
}

bool ParseIsoDateToTime(const std::string& sText, std::time_t& t)
{
    COleDateTime date;
    if (!ParseIsoDate(sText, date))
        return false;
    return GetLocalMidnight(date, t);
}

int CountWorkingDays(const COleDateTime& from, const COleDateTime& to, bool bInclusive)
{
    if (from.GetStatus() != COleDateTime::valid || to.GetStatus() != COleDateTime::valid)
        return 0;
    const long long nFrom = static_cast<long long>(std::floor(from.m_dt));
    long long nTo = static_cast<long long>(std::floor(to.m_dt));
    if (bInclusive)
        ++nTo;
    if (nTo <= nFrom)
        return 0;
    return static_cast<int>(WorkingDaysBefore(nTo) - WorkingDaysBefore(nFrom));
}

std::string FormatIsoDate(const COleDateTime& date)
{
    platform::SYSTEMTIME st{};
    if (!date.GetAsSystemTime(st))
        return std::string();
    // What GetDateFormatA makes of "yyyy-MM-dd", dates it refuses included, without its
    // format parsing and a snprintf per field: a task's start is formatted for every task.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > platform::DaysInMonth(st.wYear, st.wMonth))
        return std::string();
    char szBuf[16];
    char* p = std::to_chars(szBuf, szBuf + 5, static_cast<int>(st.wYear)).ptr;
    *p++ = '-';
    *p++ = static_cast<char>('0' + st.wMonth / 10);
    *p++ = static_cast<char>('0' + st.wMonth % 10);
    *p++ = '-';
    *p++ = static_cast<char>('0' + st.wDay / 10);
    *p++ = static_cast<char>('0' + st.wDay % 10);
    return std::string(szBuf, p);
}

bool GetNthWorkingDay(const COleDateTime& from, int nDays, COleDateTime& end)
{
    if (nDays < 1 || from.GetStatus() != COleDateTime::valid)
        return false;
    // The first day x after which WorkingDaysBefore reaches the wanted count; the day before it
    // is the nDays-th working day.
    const long long nWanted = WorkingDaysBefore(static_cast<long long>(std::floor(from.m_dt))) + nDays;
    const long long nWeeks = FloorDiv(nWanted - 1, 5);
    const long long nRest = nWanted - nWeeks * 5;  // 1 to 5: Monday to Friday of that week
    const long long nDay = nWeeks * 7 + 1 + nRest;
    end = COleDateTime(static_cast<double>(nDay));
    return end.GetStatus() == COleDateTime::valid;
}
