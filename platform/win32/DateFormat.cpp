// National-language dates on Windows: the system's date formatter.
#include "DateFormat.h"

#include "Win32Api.h"

namespace platform {

// Formatting is left to the system, with arguments and result passed through unchanged; the
// caller's SYSTEMTIME is reinterpreted in place, so a difference in size must stop the build.
static_assert(sizeof(SYSTEMTIME) == sizeof(win32::SystemTime), "the system's broken-down time");

int GetDateFormatA(LCID Locale, std::uint32_t dwFlags, const SYSTEMTIME* lpDate, const char* lpFormat,
                   char* lpDateStr, int cchDate)
{
    return ::GetDateFormatA(Locale, dwFlags, reinterpret_cast<const win32::SystemTime*>(lpDate), lpFormat,
                            lpDateStr, cchDate);
}

}  // namespace platform
