// A calendar date in the manner of the framework's OLE date: a day number counted from
// 30 December 1899 whose fraction is the time of day, with a valid/invalid status. Before day 0
// the fraction counts backwards from the day (-1.25 is 29 December 1899, 06:00), as OLE dates do.
#pragma once

#include <ctime>

#include "SystemTime.h"

namespace platform {

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // Day 0 (30 December 1899, 00:00), valid.
    COleDateTime() = default;
    explicit COleDateTime(double dtSrc) : m_dt(dtSrc) { CheckRange(); }
    // Local time of the time value (daylight saving included); invalid when the runtime cannot
    // convert it.
    explicit COleDateTime(std::time_t timeSrc) { *this = timeSrc; }
    // Invalid unless every part is in range (year 100 to 9999).
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
    {
        SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
    }

    COleDateTime& operator=(std::time_t timeSrc);

    // 0 when the date was set, 1 when a part was out of range (the date is then invalid).
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // The parts of a valid date, to the nearest second; -1 for an invalid one.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 = Sunday to 7 = Saturday; -1 for an invalid date.
    int GetDayOfWeek() const;

    // False for an invalid date.
    bool GetAsSystemTime(SYSTEMTIME& st) const;

    bool operator==(const COleDateTime& o) const { return m_status == o.m_status && m_dt == o.m_dt; }
    bool operator<(const COleDateTime& o) const { return m_dt < o.m_dt; }
    bool operator>(const COleDateTime& o) const { return m_dt > o.m_dt; }
    bool operator<=(const COleDateTime& o) const { return m_dt <= o.m_dt; }
    bool operator>=(const COleDateTime& o) const { return m_dt >= o.m_dt; }

    // Public as in the framework.
    double m_dt = 0.0;
    DateTimeStatus m_status = valid;

private:
    void CheckRange();
    bool GetParts(SYSTEMTIME& st) const;
};

}  // namespace platform
