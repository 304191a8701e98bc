/*
 * Turns a source string into the task store that serves it and, separately, says in words why a
 * string names none. Opening goes by the spelling of the source plus one look at whether it is a
 * folder, then hands the caller a store to own or throws. The explanation makes its own checks,
 * from URL to folder to file, and the first that fails gives the text. The two share no state and
 * neither calls the other, so a kind of source added to one must be added to the other.
 */
#include "TaskStoreFactory.h"

#include "AsciiText.h"
#include "JsonTaskStore.h"
#include "MemoryTaskStore.h"
#include "RealTaskStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "CalDavStore.h"
#include "VdirStore.h"

namespace outlookserver {

std::unique_ptr<ITaskStore> OpenTaskStore(const std::string& sSource)
{
    if (sSource.empty() || sSource == "memory:")
        return std::make_unique<CMemoryTaskStore>();
    if (platform::EndsWithNoCaseAscii(sSource, ".json"))
        return std::make_unique<CJsonTaskStore>(sSource);
    // An iCalendar file or a CalDAV collection; any other path is not taken for an iCalendar
    // file, so that a mistyped source is reported rather than read as a calendar.
    struct stat st {};
    // For a URL or a missing path stat normally fails, which just leaves this false; the prefixes
    // and extensions below then decide.
    const bool bFolder = ::stat(sSource.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // A null store from OpenRealTaskStore is no error here: control falls through to the throw
    // below.
    if (platform::EndsWithNoCaseAscii(sSource, ".ics") || platform::StartsWithNoCaseAscii(sSource, "http://") ||
        platform::StartsWithNoCaseAscii(sSource, "https://") || bFolder)
        if (std::unique_ptr<ITaskStore> pStore = OpenRealTaskStore(sSource))
            return pStore;
    throw CTaskStoreError(static_cast<std::int32_t>(0x80070057u),
                          "no task store knows the source \"" + sSource + "\"");
}

namespace {

// The scheme of "scheme:" at the start, when the text reads as a URL rather than a path:
// letters, digits, '+', '-', '.' after a first letter, then "://" (or "webcal:"-style
// schemes that people paste without slashes: mailto:, webcal:). "" for a path.
std::string UrlScheme(const std::string& s)
{
    const std::size_t nColon = s.find(':');
    if (nColon == std::string::npos || nColon < 2)
        return std::string();  // "C:" is no scheme either
    for (std::size_t i = 0; i < nColon; ++i) {
        const char c = s[i];
        const bool bAlpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!bAlpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return std::string();
    }
    // "webcal:host/x" passes without slashes and gives "webcal", while "notes:today.ics" gives ""
    // and is then looked up as a path.
    if (s.compare(nColon, 3, "://") != 0 && !platform::EqualNoCaseAscii(s.substr(0, nColon), "webcal") &&
        !platform::EqualNoCaseAscii(s.substr(0, nColon), "webcals"))
        return std::string();
    return s.substr(0, nColon);
}

bool HasOuterSpace(const std::string& s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // The empty test must come first, as front() and back() are undefined on an empty string.
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// Expects a mode that is neither a folder nor a regular file; the caller has ruled out both.
std::string KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

}  // namespace

std::string WhyNotATaskSource(const std::string& sSource)
{
    // Reported here, although OpenTaskStore gives an empty source the store in memory.
    if (sSource.empty())
        return "an empty source";
    if (sSource == "memory:")
        return std::string();
    const std::string sScheme = UrlScheme(sSource);
    if (!sScheme.empty()) {
        if (platform::EqualNoCaseAscii(sScheme, "http") || platform::EqualNoCaseAscii(sScheme, "https"))
            return CCalDavStore::WhyNotACollection(sSource);
        std::string sWhy = "a URL of scheme " + sScheme + ", not http or https";
        if (platform::StartsWithNoCaseAscii(sScheme, "webcal"))
            sWhy += " (a calendar subscription; its CalDAV collection, if it has one, has an https address)";
        return sWhy;
    }
    struct stat st {};
    if (::stat(sSource.c_str(), &st) != 0) {
        // Saved at once, since later library calls may overwrite errno.
        const int nErr = errno;
        if (nErr != ENOENT && nErr != ENOTDIR)
            return "cannot be looked at: " + std::generic_category().message(nErr);
        return HasOuterSpace(sSource) ? "no such file or folder (the name begins or ends with white space)"
                                      : "no such file or folder";
    }
    if (S_ISDIR(st.st_mode)) {
        // Listing a folder needs read permission, reaching the files in it needs search permission
        // (X_OK).
        if (::access(sSource.c_str(), R_OK | X_OK) != 0)
            return "a folder that cannot be read: " + std::generic_category().message(errno);
        return CVdirStore::WhyNotItems(sSource);
    }
    if (!S_ISREG(st.st_mode))
        return KindOf(st.st_mode) + ", not a task file";
    const bool bKnown =
        platform::EndsWithNoCaseAscii(sSource, ".ics") || platform::EndsWithNoCaseAscii(sSource, ".json");
    if (!bKnown) {
        const std::size_t nSlash = sSource.rfind('/');
        const std::size_t nDot = sSource.rfind('.');
        // The dot must lie past the first character of the last path part: "dir/a.txt" (slash 3,
        // dot 5) shows ".txt", but "dir/.profile" (3, 4) and "a.b/notes" (3, 1) show no extension.
        const bool bExtension = nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash + 1);
        return "a file of unknown kind" + (bExtension ? " (" + sSource.substr(nDot) + ")" : std::string()) +
               ", not an .ics or .json file";
    }
    // Only the permission is tested, so a readable file with malformed content still passes.
    if (::access(sSource.c_str(), R_OK) != 0)
        return "a file that cannot be read: " + std::generic_category().message(errno);
    return std::string();
}

}  // namespace outlookserver
