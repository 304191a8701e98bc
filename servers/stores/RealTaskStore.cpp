/*
 * Picks a store from the text of the source first and asks the file system only when that text has
 * no URL scheme.
 */
#include "RealTaskStore.h"

#include "AsciiText.h"
#include "CalDavStore.h"
#include "ICalendarFileStore.h"
#include "VdirStore.h"

#include <sys/stat.h>

namespace outlookserver {

namespace {

// "scheme://" at the start: a URL rather than a path.
bool HasUrlScheme(const std::string& s)
{
    const std::size_t nSep = s.find("://");
    if (nSep == std::string::npos || nSep == 0)
        return false;
    for (std::size_t i = 0; i < nSep; ++i) {
        const char c = s[i];
        const bool bAlpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!bAlpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<ITaskStore> OpenRealTaskStore(const std::string& source)
{
    if (source.empty())
        return nullptr;
    if (platform::StartsWithNoCaseAscii(source, "http://") || platform::StartsWithNoCaseAscii(source, "https://"))
        return std::make_unique<CCalDavStore>(source);
    if (HasUrlScheme(source))
        return nullptr;
    struct stat st {};
    // A path that stat cannot find is no error here; it goes to the file store like a plain file.
    if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::make_unique<CVdirStore>(source);
    return std::make_unique<CICalendarFileStore>(source);
}

}  // namespace outlookserver
