/*
 * Formats a date by a Windows picture string into the caller's buffer, with English names whatever
 * locale or flags are passed. The date, given or today's in local time, is checked first, then the
 * whole text is built in a string and copied only if it fits. The result is the length with the
 * terminating zero, or 0 for a bad argument, an impossible date or a short buffer.
 */
#include "DateFormat.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "CivilDate.h"

namespace platform {

namespace {

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool IsValidDate(const SYSTEMTIME& st)
{
    // The month has to be in range before DaysInMonth sees it, and later it indexes kMonths.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1)
        return false;
    return st.wDay <= DaysInMonth(st.wYear, st.wMonth);
}

// The weekday of a Gregorian date, 0 = Sunday; the formatter works it out itself rather than
// trusting wDayOfWeek.
int DayOfWeek(int y, int m, int d)
{
    static const int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the year before, which puts the leap day last. For
    // 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7;
}

std::string Number(int n, int nWidth)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", nWidth, n);
    return buf;
}

}  // namespace

int GetDateFormatA(LCID /*Locale*/, std::uint32_t /*dwFlags*/, const SYSTEMTIME* lpDate, const char* lpFormat,
                   char* lpDateStr, int cchDate)
{
    if (!lpFormat || cchDate < 0 || (cchDate > 0 && !lpDateStr))
        return 0;
    SYSTEMTIME st{};
    if (lpDate) {
        st = *lpDate;
    } else {
        std::time_t now = std::time(nullptr);
        std::tm tmNow{};
        if (!localtime_r(&now, &tmNow))
            return 0;
        st.wYear = static_cast<std::uint16_t>(tmNow.tm_year + 1900);
        st.wMonth = static_cast<std::uint16_t>(tmNow.tm_mon + 1);
        st.wDay = static_cast<std::uint16_t>(tmNow.tm_mday);
    }
    if (!IsValidDate(st))
        return 0;

    std::string sOut;
    for (const char* p = lpFormat; *p;) {
        const char c = *p;
        if (c == '\'') {
            // Quoted text; a doubled quote stands for one quote.
            ++p;
            while (*p) {
                if (*p == '\'') {
                    if (p[1] == '\'') {
                        sOut += '\'';
                        p += 2;
                        continue;
                    }
                    // The closing quote is dropped. A quote that is never closed takes the rest of
                    // the format as literal text.
                    ++p;
                    break;
                }
                sOut += *p++;
            }
            continue;
        }
        if (c != 'd' && c != 'M' && c != 'y' && c != 'g') {
            sOut += c;
            ++p;
            continue;
        }
        // The whole run of a letter is one field, so five d's give the same as four.
        int nRun = 0;
        while (p[nRun] == c)
            ++nRun;
        p += nRun;
        switch (c) {
        case 'd':
            if (nRun == 1)
                sOut += Number(st.wDay, 1);
            else if (nRun == 2)
                sOut += Number(st.wDay, 2);
            else if (nRun == 3)
                sOut += std::string(kDays[DayOfWeek(st.wYear, st.wMonth, st.wDay)], 3);
            else
                sOut += kDays[DayOfWeek(st.wYear, st.wMonth, st.wDay)];
            break;
        case 'M':
            if (nRun == 1)
                sOut += Number(st.wMonth, 1);
            else if (nRun == 2)
                sOut += Number(st.wMonth, 2);
            else if (nRun == 3)
                sOut += std::string(kMonths[st.wMonth - 1], 3);
            else
                sOut += kMonths[st.wMonth - 1];
            break;
        // 2005 comes out as 5, 05 or, from three letters on, 2005; a five-digit year is not cut.
        case 'y':
            if (nRun == 1)
                sOut += Number(st.wYear % 100, 1);
            else if (nRun == 2)
                sOut += Number(st.wYear % 100, 2);
            else
                sOut += Number(st.wYear, 4);
            break;
        case 'g':
            sOut += "A.D.";
            break;
        }
    }

    const int nNeeded = static_cast<int>(sOut.size()) + 1;
    // A size of 0 asks for the length: dd.MM.yyyy needs 11.
    if (cchDate == 0)
        return nNeeded;
    // Too small a buffer is left untouched.
    if (nNeeded > cchDate)
        return 0;
    std::memcpy(lpDateStr, sOut.c_str(), sOut.size() + 1);
    return nNeeded;
}

}  // namespace platform
