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

// Not yet asked; the runtime's own failure is -1.
constexpr std::time_t kUnknown = std::numeric_limits<std::time_t>::min();
// The widest window, about 700 years (2 MB).
constexpr std::int64_t kMaxWindowDays = std::int64_t{1} << 18;

}  // namespace

std::time_t& CLocalMidnightCache::Slot(std::int32_t nDay)
{
    const std::int64_t nIndex = std::int64_t{nDay} - m_nFirstDay;
    const auto nSize = static_cast<std::int64_t>(m_aDays.size());
    if (nIndex >= 0 && nIndex < nSize)
        return m_aDays[static_cast<std::size_t>(nIndex)];
    std::int64_t nFirst = std::int64_t{nDay} - 512, nEnd = std::int64_t{nDay} + 512;
    if (!m_aDays.empty()) {
        // Just enough to hold the day, else the day is far; then grown by at least its size
        // towards the day, so that a project's days cost a few copies, within the widest window.
        const std::int64_t nOldEnd = m_nFirstDay + nSize;
        nFirst = std::min<std::int64_t>(m_nFirstDay, nDay);
        nEnd = std::max<std::int64_t>(nOldEnd, std::int64_t{nDay} + 1);
        if (nEnd - nFirst > kMaxWindowDays)
            return m_mapFarDays.try_emplace(nDay, kUnknown).first->second;
        if (nIndex < 0)
            nFirst = std::max(std::min(nFirst, m_nFirstDay - nSize), nEnd - kMaxWindowDays);
        else
            nEnd = std::min(std::max(nEnd, nOldEnd + nSize), nFirst + kMaxWindowDays);
    }
    std::vector<std::time_t> aDays(static_cast<std::size_t>(nEnd - nFirst), kUnknown);
    std::copy(m_aDays.begin(), m_aDays.end(), aDays.begin() + (m_nFirstDay - nFirst));
    m_aDays.swap(aDays);
    m_nFirstDay = static_cast<std::int32_t>(nFirst);
    return m_aDays[static_cast<std::size_t>(std::int64_t{nDay} - nFirst)];
}

void CLocalMidnightCache::Clear()
{
    std::vector<std::time_t>().swap(m_aDays);
    std::unordered_map<std::int32_t, std::time_t>().swap(m_mapFarDays);
    m_nFirstDay = 0;
}

bool CLocalMidnightCache::Get(const COleDateTime& date, std::time_t& t)
{
    // A whole day number names its day exactly; a time of day could round into the next day,
    // so such a date (no file's) is answered without the cache.
    if (date.GetStatus() != COleDateTime::valid || date.m_dt != std::floor(date.m_dt) || std::fabs(date.m_dt) > 1e8)
        return GetLocalMidnight(date, t);
    std::time_t& tDay = Slot(static_cast<std::int32_t>(date.m_dt));
    if (tDay == kUnknown) {
        platform::SYSTEMTIME st{};
        if (!date.GetAsSystemTime(st))
            return false;
        tDay = MidnightOf(st);
    }
    t = tDay;
    return t != static_cast<std::time_t>(-1);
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
