// The home platform's date formatter, for the pictures a program passes it ("yyyy-MM-dd" and
// the like), with the month and day names of an English user locale.
#pragma once

#include <cstdint>

#include "SystemTime.h"

namespace platform {

using LCID = unsigned;

// Formats lpDate (null: the current local date) by the picture lpFormat: d, dd, ddd, dddd,
// M, MM, MMM, MMMM, y, yy, yyyy (yyy counts as yyyy, longer runs as yyyy), g and gg (the era,
// "A.D."), and text in single quotes ('' for a quote); other characters are copied. Writes at
// most cchDate characters with the terminating zero into lpDateStr and returns the characters
// written including the zero; with cchDate 0 it returns the size needed. 0 on failure: an
// impossible date, a null picture, or a buffer too small. Locale and flags are not used.
int GetDateFormatA(LCID Locale, std::uint32_t dwFlags, const SYSTEMTIME* lpDate, const char* lpFormat,
                   char* lpDateStr, int cchDate);

}  // namespace platform
