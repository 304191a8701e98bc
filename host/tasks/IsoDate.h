// Host dates as ISO 8601 text in the machine's local time with its UTC offset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TaskTree.h"

// "2009-02-02T00:00:00+01:00" for the local time of tDate (the offset in force at that moment);
// in UTC ("+00:00") where that offset is not a whole number of minutes.
std::string FormatIsoDateTime(time32_t tDate);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or "+HH:MM" / "-HH:MM" (a space may stand for the
// "T"). Without an offset the time is local, and a bare "YYYY-MM-DD" is local midnight. Empty
// when the text is no such date or the moment does not fit the 32-bit seconds of the host.
std::optional<time32_t> ParseIsoDateTime(std::string_view sText);
