/*
 * Turns calendar parts into a day number with a time fraction and back, with a status beside it.
 * Dates built from parts or from a time_t go through SetDateTime, which checks the parts, while a
 * raw number is checked by CheckRange. The getters go through GetParts, which converts m_dt afresh
 * on each call and fails unless the status is valid.
 */
#include "OleDateTime.h"

#include <cmath>

#include "CivilDate.h"
#include "OleAuto.h"

namespace platform {

namespace {

// Day numbers of 1 January 100 and 31 December 9999, the range of OLE dates.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.0;
// Day 0 of OLE dates counted from 1 January 1970.
constexpr long kOleEpochFromUnix = -25569;

}  // namespace

// An out-of-range number stays in m_dt, and only the status tells. 2958465.75, on the last day,
// still passes; 2958466.0 does not.
void COleDateTime::CheckRange()
{
    // Before day 0 the whole part is the day itself, so the first day runs down to -657434.99...
    m_status = std::isfinite(m_dt) && m_dt > kMinDate - 1.0 && m_dt < kMaxDate + 1.0 ? valid : invalid;
}

COleDateTime& COleDateTime::operator=(std::time_t timeSrc)
{
    std::tm tmLocal{};
    if (!localtime_r(&timeSrc, &tmLocal)) {
        m_dt = 0.0;
        m_status = invalid;
        return *this;
    }
    SetDateTime(tmLocal.tm_year + 1900, tmLocal.tm_mon + 1, tmLocal.tm_mday, tmLocal.tm_hour, tmLocal.tm_min,
                tmLocal.tm_sec);
    return *this;
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    // The month is tested before DaysInMonth is asked about it.
    if (nYear < 100 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > DaysInMonth(nYear, nMonth) ||
        nHour < 0 || nHour > 23 || nMin < 0 || nMin > 59 || nSec < 0 || nSec > 59) {
        m_dt = 0.0;
        m_status = invalid;
        return 1;
    }
    const long nDate = static_cast<long>(
        DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay)) - kOleEpochFromUnix);
    const double dTime = (nHour * 3600L + nMin * 60L + nSec) / 86400.0;
    // Before day 0 the time is subtracted: 28 December 1899, 18:00 is day -2 with 64800 / 86400 =
    // 0.75, which gives -2.75.
    m_dt = static_cast<double>(nDate) + (nDate >= 0 ? dTime : -dTime);
    m_status = valid;
    return 0;
}

bool COleDateTime::GetParts(SYSTEMTIME& st) const
{
    // The system's split of an automation date, to the nearest second.
    return m_status == valid && VariantTimeToSystemTime(m_dt, &st);
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const { return GetParts(st); }

int COleDateTime::GetYear() const
{
    SYSTEMTIME st{};
    return GetParts(st) ? st.wYear : -1;
}

int COleDateTime::GetMonth() const
{
    SYSTEMTIME st{};
    return GetParts(st) ? st.wMonth : -1;
}

int COleDateTime::GetDay() const
{
    SYSTEMTIME st{};
    return GetParts(st) ? st.wDay : -1;
}

int COleDateTime::GetHour() const
{
    SYSTEMTIME st{};
    return GetParts(st) ? st.wHour : -1;
}

int COleDateTime::GetMinute() const
{
    SYSTEMTIME st{};
    return GetParts(st) ? st.wMinute : -1;
}

int COleDateTime::GetSecond() const
{
    SYSTEMTIME st{};
    return GetParts(st) ? st.wSecond : -1;
}

// SYSTEMTIME counts Sunday as 0, so day 0 of OLE dates, a Saturday, gives 6 + 1 = 7.
int COleDateTime::GetDayOfWeek() const
{
    SYSTEMTIME st{};
    return GetParts(st) ? st.wDayOfWeek + 1 : -1;
}

}  // namespace platform
