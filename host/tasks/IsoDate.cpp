/*
 * Turns the host's 32-bit seconds into ISO 8601 text and back. Writing breaks the moment into
 * local fields, finds their offset from UTC and prints both. Reading moves one position through
 * the text from left to right, with small helpers that check and consume a part each, and gives up
 * at the first mismatch. Fields with an offset become seconds by arithmetic alone; those without
 * go through mktime and so depend on the machine's time zone. Either result must pass the same
 * range check before it is narrowed.
 */
#include "IsoDate.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include "CivilDate.h"

namespace {

using platform::DaysFromCivil;
using platform::DaysInMonth;

// Reads exactly nDigits decimal digits at nPos.
bool ReadDigits(std::string_view s, std::size_t& nPos, int nDigits, int& nValue)
{
    // Checked once for the whole run, so the loop can index without looking at the end again.
    if (nPos + static_cast<std::size_t>(nDigits) > s.size())
        return false;
    nValue = 0;
    for (int i = 0; i < nDigits; ++i) {
        char c = s[nPos++];
        if (c < '0' || c > '9')
            return false;
        nValue = nValue * 10 + (c - '0');
    }
    return true;
}

bool Expect(std::string_view s, std::size_t& nPos, char c)
{
    if (nPos >= s.size() || s[nPos] != c)
        return false;
    ++nPos;
    return true;
}

std::optional<time32_t> ToTime32(std::int64_t t)
{
    // Compared while still 64 bits wide: after the cast a moment past 2038 would have wrapped into
    // a valid-looking one.
    if (t < std::numeric_limits<time32_t>::min() || t > std::numeric_limits<time32_t>::max())
        return std::nullopt;
    return static_cast<time32_t>(t);
}

// The offset from UTC of a local time, in seconds east.
long GmtOffset(const std::tm& tmLocal, std::time_t t)
{
#ifdef _WIN32
    // The Windows runtime's broken-down time carries no offset: it is the local time read as
    // UTC, less the moment.
    const std::int64_t nLocal =
        platform::DaysFromCivil(tmLocal.tm_year + 1900, static_cast<unsigned>(tmLocal.tm_mon + 1),
                                static_cast<unsigned>(tmLocal.tm_mday)) *
            86400 +
        tmLocal.tm_hour * 3600 + tmLocal.tm_min * 60 + tmLocal.tm_sec;
    // At t = 0 in a zone one hour east the fields read 01:00 on 1 January 1970, so this gives 3600
    // - 0 = 3600.
    return static_cast<long>(nLocal - static_cast<std::int64_t>(t));
#else
    (void)t;
    return tmLocal.tm_gmtoff;
#endif
}

}  // namespace

std::string FormatIsoDateTime(time32_t tDate)
{
    std::time_t t = tDate;
    std::tm tmLocal{};
    if (!localtime_r(&t, &tmLocal))
        return std::string();
    // An offset with seconds (a local mean time before zones were standard) has no ISO form
    // that keeps them; such a moment is written in UTC so that it reads back to the same second.
    long nOffset = GmtOffset(tmLocal, t);
    if (nOffset % 60 != 0) {
        if (!gmtime_r(&t, &tmLocal))
            return std::string();
        // The fields now hold UTC, so the offset has to change with them or the text would name
        // another moment.
        nOffset = 0;
    }
    // The sign is taken before the offset is made positive, so that the divisions below give plain
    // digits: -12600 prints as "-03:30".
    char cSign = nOffset < 0 ? '-' : '+';
    if (nOffset < 0)
        nOffset = -nOffset;
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tmLocal.tm_year + 1900,
                  tmLocal.tm_mon + 1, tmLocal.tm_mday, tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec, cSign,
                  nOffset / 3600, (nOffset % 3600) / 60);
    return sz;
}

std::optional<time32_t> ParseIsoDateTime(std::string_view s)
{
    std::size_t nPos = 0;
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    if (!ReadDigits(s, nPos, 4, nYear) || !Expect(s, nPos, '-') || !ReadDigits(s, nPos, 2, nMonth) ||
        !Expect(s, nPos, '-') || !ReadDigits(s, nPos, 2, nDay))
        return std::nullopt;
    // The month is tested first, so DaysInMonth is asked only about months 1 to 12.
    if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > DaysInMonth(nYear, nMonth))
        return std::nullopt;

    bool bHasOffset = false;
    int nOffsetSeconds = 0;
    if (nPos < s.size()) {
        if (s[nPos] != 'T' && s[nPos] != 't' && s[nPos] != ' ')
            return std::nullopt;
        ++nPos;
        if (!ReadDigits(s, nPos, 2, nHour) || !Expect(s, nPos, ':') || !ReadDigits(s, nPos, 2, nMinute) ||
            !Expect(s, nPos, ':') || !ReadDigits(s, nPos, 2, nSecond))
            return std::nullopt;
        // A leap second written as :60 is refused too.
        if (nHour > 23 || nMinute > 59 || nSecond > 59)
            return std::nullopt;
        if (nPos < s.size()) {
            char c = s[nPos++];
            if (c == 'Z' || c == 'z') {
                bHasOffset = true;
            } else if (c == '+' || c == '-') {
                int nOffHours = 0, nOffMinutes = 0;
                if (!ReadDigits(s, nPos, 2, nOffHours) || !Expect(s, nPos, ':') ||
                    !ReadDigits(s, nPos, 2, nOffMinutes) || nOffHours > 23 || nOffMinutes > 59)
                    return std::nullopt;
                // "-03:30" gives -12600, which the subtraction below turns into 12600 seconds
                // added to reach UTC.
                nOffsetSeconds = (nOffHours * 3600 + nOffMinutes * 60) * (c == '-' ? -1 : 1);
                bHasOffset = true;
            } else {
                return std::nullopt;
            }
        }
        if (nPos != s.size())
            return std::nullopt;
    }

    if (bHasOffset) {
        std::int64_t t = DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay)) * 86400 +
                         nHour * 3600 + nMinute * 60 + nSecond - nOffsetSeconds;
        return ToTime32(t);
    }
    std::tm tmLocal{};
    tmLocal.tm_year = nYear - 1900;
    tmLocal.tm_mon = nMonth - 1;
    tmLocal.tm_mday = nDay;
    tmLocal.tm_hour = nHour;
    tmLocal.tm_min = nMinute;
    tmLocal.tm_sec = nSecond;
    // Lets mktime decide whether summer time applies; the 0 left by the initializer would declare
    // standard time, and summer dates could come out shifted.
    tmLocal.tm_isdst = -1;
    std::time_t t = std::mktime(&tmLocal);
    // mktime answers -1 for an error and for one second before 1970; the fields tell them apart.
    if (t == static_cast<std::time_t>(-1) && !(nYear == 1969 && nMonth == 12 && nDay == 31))
        return std::nullopt;
    return ToTime32(static_cast<std::int64_t>(t));
}
