/*
 * Turns a parsed VTODO component into a StoredTask and checks raw calendar text against size and
 * nesting limits. MapTodo drives the mapping: texts go through Text, people through UserOf and
 * dates through DateOf, which asks FindZone for the zone of a TZID and ends in LocalDate;
 * NotCarried then names what the task could not take over. CheckCalendarText works on the bytes
 * alone, with ContentLineName, and needs no parsed component. Zone warnings collect in a list the
 * caller passes in, and ReportStoreWarnings prints such a list. The zone name list is the one
 * thing kept here between calls: it is built on first use and only read afterwards.
 */
#include "IcalTaskMapper.h"

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "AsciiText.h"
#include "OleDateTime.h"

namespace outlookserver {

namespace {

std::string Text(const char* sz) { return sz ? SanitizeUtf8(sz) : std::string(); }

// The library keeps its place in the property list inside the component, so this call also
// restarts a running get_next_property loop on the same component. Don't call it, or a helper that
// uses it, from within such a loop.
icalproperty* First(icalcomponent* pTodo, icalproperty_kind kind)
{
    return icalcomponent_get_first_property(pTodo, kind);
}

// The locations of the system's zone list, which the library reads its zone folder for.
const std::set<std::string, std::less<>>& SystemZoneNames()
{
    // Built by the first caller under the language's guarantee for local statics, so the library's
    // list is walked once. The transparent comparison lets FindZone look up a string_view without
    // a copy.
    static const std::set<std::string, std::less<>> s_names = [] {
        std::set<std::string, std::less<>> names{"UTC"};
        icalarray* pZones = icaltimezone_get_builtin_timezones();
        for (size_t i = 0; pZones && i < pZones->num_elements; ++i) {
            auto* pZone = static_cast<icaltimezone*>(icalarray_element_at(pZones, i));
            if (const char* szLocation = pZone ? icaltimezone_get_location(pZone) : nullptr)
                names.insert(szLocation);
        }
        return names;
    }();
    return s_names;
}

// The cut at nMax counts bytes and comes before the UTF-8 repair, so a character split by it ends
// as U+FFFD instead of as broken bytes. Line breaks and tabs become '?' too, which keeps a warning
// on one line.
std::string Shown(std::string_view s, std::size_t nMax = std::string_view::npos)
{
    std::string sOut = SanitizeUtf8(std::string(s.substr(0, nMax)));
    for (char& c : sOut)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return sOut;
}

// A time with a TZID: the calendar's own VTIMEZONE first, then the system's zone database (by
// location name such as "Europe/Berlin", or by the prefixed TZID the library writes itself).
// The library would open any other name as a file under its zone folder, so only names of the
// system's zone list reach it.
icaltimezone* FindZone(icalcomponent* pTodo, const char* szTzid, const char* szProperty,
                       std::vector<std::string>* pWarnings)
{
    if (!szTzid || !*szTzid)
        return nullptr;
    // The calendar's zones are reached through the parent, so a task detached from its calendar
    // can only be matched against the system's zones.
    if (icalcomponent* pCalendar = icalcomponent_get_parent(pTodo)) {
        if (icaltimezone* pZone = icalcomponent_get_timezone(pCalendar, szTzid))
            return pZone;
    }
    std::string_view sLocation = szTzid;
    // The longer prefix has to be tried first, as the shorter one matches it as well:
    // "/freeassociation.sourceforge.net/Tzfile/Europe/Berlin" would otherwise leave
    // "Tzfile/Europe/Berlin", which is not the location's name.
    for (const char* szPrefix : {"/freeassociation.sourceforge.net/Tzfile/", "/freeassociation.sourceforge.net/"}) {
        if (szPrefix && *szPrefix && sLocation.substr(0, std::strlen(szPrefix)) == szPrefix) {
            sLocation.remove_prefix(std::strlen(szPrefix));
            break;
        }
    }
    // Kept apart from the list lookup because the warning tells a malformed name from a
    // well-formed one that the system does not have.
    const bool bName = IsZoneName(sLocation);
    if (bName && SystemZoneNames().count(sLocation))
        return icaltimezone_get_builtin_timezone(std::string(sLocation).c_str());
    if (pWarnings)
        pWarnings->push_back("the " + std::string(szProperty) + " of the task \"" + Shown(TodoUid(pTodo), 200) +
                             "\" has the time zone \"" + Shown(szTzid, 200) + "\", which " +
                             (bName ? "is not known" : "is no zone name") + "; its time is read as floating time");
    return nullptr;
}

// Fields that form no valid date give OUTLOOK_DATE_NONE, so callers have a single value to test
// for "no date".
double LocalDate(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    // A leap second is shown as the last second of its minute.
    const platform::COleDateTime date(nYear, nMonth, nDay, nHour, nMin, nSec > 59 ? 59 : nSec);
    return date.GetStatus() == platform::COleDateTime::valid ? date.m_dt : OUTLOOK_DATE_NONE;
}

// The automation date (local time of this process) of a DATE or DATE-TIME property.
double DateOf(icalcomponent* pTodo, icalproperty_kind kind, std::vector<std::string>* pWarnings)
{
    icalproperty* pProp = First(pTodo, kind);
    if (!pProp)
        return OUTLOOK_DATE_NONE;
    const icalvalue* pValue = icalproperty_get_value(pProp);
    if (!pValue)
        return OUTLOOK_DATE_NONE;
    const icalvalue_kind valueKind = icalvalue_isa(pValue);
    // A property can carry a value of another type than its name suggests; reading that as a time
    // would be meaningless, so it counts as no date.
    if (valueKind != ICAL_DATETIME_VALUE && valueKind != ICAL_DATE_VALUE)
        return OUTLOOK_DATE_NONE;
    const icaltimetype tt = icalvalue_get_datetime(pValue);
    if (icaltime_is_null_time(tt) || !icaltime_is_valid_time(tt))
        return OUTLOOK_DATE_NONE;
    // A DATE has no zone and becomes midnight of that day. Shifting it between zones could move it
    // to the day before or after.
    if (tt.is_date)
        return LocalDate(tt.year, tt.month, tt.day, 0, 0, 0);

    const icaltimezone* pZone = nullptr;
    if (icaltime_is_utc(tt)) {
        pZone = icaltimezone_get_utc_timezone();
    } else if (icalparameter* pTzid = icalproperty_get_first_parameter(pProp, ICAL_TZID_PARAMETER)) {
        // A TZID known to neither the calendar nor the system leaves the time floating.
        pZone = FindZone(pTodo, icalparameter_get_tzid(pTzid), icalproperty_kind_to_string(kind), pWarnings);
    }
    // Floating time is taken as the clock reading of this process's zone: 09:00 stays 09:00
    // wherever the import runs.
    if (!pZone)
        return LocalDate(tt.year, tt.month, tt.day, tt.hour, tt.minute, tt.second);

    // Through UTC to the local zone, so that each side's daylight saving rules apply.
    const std::time_t t = icaltime_as_timet_with_zone(tt, pZone);
    // For example, 12:00 in Europe/Berlin in July is 10:00 UTC, which a process running in London
    // time shows as 11:00.
    std::tm tmLocal{};
    if (!localtime_r(&t, &tmLocal))
        return OUTLOOK_DATE_NONE;
    // The tm structure counts years from 1900 and months from 0, so 124 and 6 stand for July 2024.
    return LocalDate(tmLocal.tm_year + 1900, tmLocal.tm_mon + 1, tmLocal.tm_mday, tmLocal.tm_hour, tmLocal.tm_min,
                     tmLocal.tm_sec);
}

// A calendar user as the folder shows one: the common name, else the address without "mailto:".
std::string UserOf(icalproperty* pProp, const char* szAddress)
{
    // An empty common name is passed over like a missing one, so the address still gets its turn.
    if (icalparameter* pCn = icalproperty_get_first_parameter(pProp, ICAL_CN_PARAMETER)) {
        const char* szCn = icalparameter_get_cn(pCn);
        if (szCn && *szCn)
            return Text(szCn);
    }
    std::string sAddress = Text(szAddress);
    if (platform::StartsWithNoCaseAscii(sAddress, "mailto:"))
        sAddress.erase(0, 7);
    return sAddress;
}

// iCalendar counts priority from 1, the highest, to 9, while the importance runs from 0 (low) to 2
// (high). So 1 to 4 give 2, and 6 to 9 give 0; 5, a missing priority, 0 and values out of range
// give the normal 1.
std::int32_t ImportanceOf(icalcomponent* pTodo)
{
    icalproperty* pProp = First(pTodo, ICAL_PRIORITY_PROPERTY);
    const int nPriority = pProp ? icalproperty_get_priority(pProp) : 0;
    if (nPriority >= 1 && nPriority <= 4)
        return 2;
    if (nPriority >= 6 && nPriority <= 9)
        return 0;
    return 1;
}

// The properties of a task that the object model's task has no member for, in the order of the
// first of each kind. Technical ones (DTSTAMP, SEQUENCE, CLASS, X- and unknown properties) and
// values that say nothing beyond what is carried (STATUS:NEEDS-ACTION, PERCENT-COMPLETE 0, or
// 100 of a completed task) are not named.
std::string NotCarried(icalcomponent* pTodo, bool bComplete)
{
    std::vector<std::string> names;
    const auto add = [&](const std::string& sName) {
        if (std::find(names.begin(), names.end(), sName) == names.end())
            names.push_back(sName);
    };
    // The first attendee is carried as the task's owner, so only a second one means that something
    // is lost. Testing for exactly 2 is enough, since further attendees would add the same name.
    int nAttendees = 0;
    for (icalproperty* pProp = icalcomponent_get_first_property(pTodo, ICAL_ANY_PROPERTY); pProp;
         pProp = icalcomponent_get_next_property(pTodo, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(pProp)) {
        case ICAL_STATUS_PROPERTY: {
            const icalproperty_status status = icalproperty_get_status(pProp);
            if (status != ICAL_STATUS_NEEDSACTION && status != ICAL_STATUS_COMPLETED && status != ICAL_STATUS_NONE)
                add("STATUS");
            break;
        }
        case ICAL_PERCENTCOMPLETE_PROPERTY: {
            const int nPercent = icalproperty_get_percentcomplete(pProp);
            // An open task at 100 percent is still named, because the completion flag does not
            // tell it; 50 is named in either case.
            if (nPercent != 0 && !(nPercent == 100 && bComplete))
                add("PERCENT-COMPLETE");
            break;
        }
        case ICAL_ATTENDEE_PROPERTY:
            if (++nAttendees == 2)
                add("ATTENDEE");
            break;
        case ICAL_RRULE_PROPERTY:
        case ICAL_RDATE_PROPERTY:
        case ICAL_EXDATE_PROPERTY:
        case ICAL_RELATEDTO_PROPERTY:
        case ICAL_LOCATION_PROPERTY:
        case ICAL_URL_PROPERTY:
        case ICAL_GEO_PROPERTY:
        case ICAL_ATTACH_PROPERTY:
        case ICAL_RESOURCES_PROPERTY:
        case ICAL_COMMENT_PROPERTY:
        case ICAL_CONTACT_PROPERTY:
        case ICAL_DURATION_PROPERTY:
            add(icalproperty_kind_to_string(icalproperty_isa(pProp)));
            break;
        default:
            break;
        }
    }
    // Alarms are components within the task, not properties, so the loop above cannot meet them
    // and their name comes last.
    if (icalcomponent_get_first_component(pTodo, ICAL_VALARM_COMPONENT))
        add("VALARM");
    std::string s;
    for (const std::string& sName : names)
        s += (s.empty() ? "" : ", ") + sName;
    return s;
}

}  // namespace

// A task that does not recur counts as a master too; only an overriding instance of a series
// carries RECURRENCE-ID.
bool IsTaskMaster(icalcomponent* pTodo) { return First(pTodo, ICAL_RECURRENCEID_PROPERTY) == nullptr; }

// Empty when the task has no UID. MapTodo passes that on as the EntryID, so a caller that needs an
// identifier must fill it in.
std::string TodoUid(icalcomponent* pTodo)
{
    icalproperty* pProp = First(pTodo, ICAL_UID_PROPERTY);
    return pProp ? Text(icalproperty_get_uid(pProp)) : std::string();
}

// The task should still hang in its calendar, or its own VTIMEZONE definitions are not found.
// pWarnings may be null, in which case unknown zones are read as floating without a word. Missing
// properties leave their text empty or their date at OUTLOOK_DATE_NONE.
StoredTask MapTodo(icalcomponent* pTodo, std::vector<std::string>* pWarnings)
{
    StoredTask task;
    if (icalproperty* pProp = First(pTodo, ICAL_SUMMARY_PROPERTY))
        task.sSubject = Text(icalproperty_get_summary(pProp));
    if (icalproperty* pProp = First(pTodo, ICAL_DESCRIPTION_PROPERTY))
        task.sBody = Text(icalproperty_get_description(pProp));
    // The parser gives each value of a CATEGORIES list a property of its own.
    for (icalproperty* pProp = First(pTodo, ICAL_CATEGORIES_PROPERTY); pProp;
         pProp = icalcomponent_get_next_property(pTodo, ICAL_CATEGORIES_PROPERTY)) {
        const std::string sCategory = Text(icalproperty_get_categories(pProp));
        // Skipped before the separator is added, so that an empty category leaves no ", , " in the
        // list.
        if (sCategory.empty())
            continue;
        if (!task.sCategories.empty())
            task.sCategories += ", ";
        task.sCategories += sCategory;
    }
    task.sEntryID = TodoUid(pTodo);
    if (icalproperty* pProp = First(pTodo, ICAL_ATTENDEE_PROPERTY))
        task.sOwner = UserOf(pProp, icalproperty_get_attendee(pProp));
    if (icalproperty* pProp = First(pTodo, ICAL_ORGANIZER_PROPERTY))
        task.sDelegator = UserOf(pProp, icalproperty_get_organizer(pProp));
    task.nImportance = ImportanceOf(pTodo);

    icalproperty* pStatus = First(pTodo, ICAL_STATUS_PROPERTY);
    // Either sign is enough: the status or the mere presence of COMPLETED, even if its time cannot
    // be read. This must be settled before the fallback dates and NotCarried below, which depend
    // on it.
    task.bComplete = (pStatus && icalproperty_get_status(pStatus) == ICAL_STATUS_COMPLETED) ||
                     First(pTodo, ICAL_COMPLETED_PROPERTY) != nullptr;
    task.dDateCompleted = DateOf(pTodo, ICAL_COMPLETED_PROPERTY, pWarnings);
    // Clients that mark a task done by its status alone leave the moment out: the last change
    // is the nearest to it that the task tells.
    if (task.bComplete && task.dDateCompleted == OUTLOOK_DATE_NONE)
        task.dDateCompleted = DateOf(pTodo, ICAL_LASTMODIFIED_PROPERTY, pWarnings);
    if (task.bComplete && task.dDateCompleted == OUTLOOK_DATE_NONE)
        task.dDateCompleted = DateOf(pTodo, ICAL_DTSTAMP_PROPERTY, pWarnings);
    task.dDueDate = DateOf(pTodo, ICAL_DUE_PROPERTY, pWarnings);
    task.dStartDate = DateOf(pTodo, ICAL_DTSTART_PROPERTY, pWarnings);
    task.dCreationTime = DateOf(pTodo, ICAL_CREATED_PROPERTY, pWarnings);
    task.dLastModificationTime = DateOf(pTodo, ICAL_LASTMODIFIED_PROPERTY, pWarnings);
    if (task.dLastModificationTime == OUTLOOK_DATE_NONE)
        task.dLastModificationTime = DateOf(pTodo, ICAL_DTSTAMP_PROPERTY, pWarnings);
    task.sNotCarried = NotCarried(pTodo, task.bComplete);
    return task;
}

// Tells whether a TZID may stand as a relative zone location. "Europe/Berlin" passes; an absolute
// path, a ".." or "." step, a hidden name such as "a/.b", an empty string and control characters
// do not.
bool IsZoneName(std::string_view sTzid)
{
    if (sTzid.empty() || sTzid.front() == '/' || sTzid.find("/.") != std::string_view::npos ||
        sTzid.find("./") != std::string_view::npos || sTzid.find("..") != std::string_view::npos)
        return false;
    return std::none_of(sTzid.begin(), sTzid.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The upper-cased property name of an unfolded line, so that names compare without regard to case:
// "begin:VTODO" gives "BEGIN". A line without a ';' or ':' outside quotes is no content line and
// gives an empty name.
std::string ContentLineName(std::string_view sLine)
{
    bool bQuoted = false;
    std::size_t nEnd = 0;
    for (; nEnd < sLine.size(); ++nEnd) {
        const char c = sLine[nEnd];
        if (c == '"')
            bQuoted = !bQuoted;
        else if (!bQuoted && (c == ';' || c == ':'))
            break;
    }
    if (nEnd == sLine.size())
        return std::string();
    std::string_view sName = sLine.substr(0, nEnd);
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // Blanks before the separator are dropped, so "BEGIN :VTODO" still counts as a BEGIN.
    while (!sName.empty() && isSpace(sName.back()))
        sName.remove_suffix(1);
    return platform::ToUpperAscii(std::string(sName));
}

// Returns an empty string when the text passes, else the reason, worded to follow a mention of the
// file. The limits apply to the whole text, to each physical line and to the nesting of
// components.
std::string CheckCalendarText(std::string_view sText)
{
    if (sText.size() > MAX_PARSED_SIZE)
        return "it is larger than " + std::to_string(MAX_PARSED_SIZE >> 20) + " MiB";
    if (sText.find('\0') != std::string_view::npos)
        return "it holds a NUL byte, which text files do not";
    std::size_t nDepth = 0;
    // Holds the current line with its continuations joined. Names are judged on this form because
    // folding may split them: "BE" followed by a line " GIN:VTODO" is a BEGIN.
    std::string sLine;
    const auto endOfLine = [&]() -> std::string {
        const std::string sName = ContentLineName(sLine);
        if (sName == "BEGIN") {
            if (++nDepth > MAX_COMPONENT_DEPTH)
                return "its components are nested more than " + std::to_string(MAX_COMPONENT_DEPTH) + " deep";
        } else if (sName == "END" && nDepth > 0) {
            // The depth is unsigned, so an END without a BEGIN is ignored instead of wrapping it
            // round to a huge number.
            --nDepth;
        }
        return std::string();
    };
    std::size_t nPos = 0;
    while (nPos < sText.size()) {
        // A last line without a newline ends at the end of the text, since find then returns npos,
        // the larger of the two.
        const std::size_t nEol = std::min(sText.find('\n', nPos), sText.size());
        if (nEol - nPos > MAX_LINE_LENGTH)
            return "it has a line longer than " + std::to_string(MAX_LINE_LENGTH >> 10) + " KiB";
        std::size_t nEnd = nEol;
        if (nEnd > nPos && sText[nEnd - 1] == '\r')
            --nEnd;
        // A leading blank marks a continuation; that one blank is dropped and the rest appended.
        // The very first line has nothing to continue and is taken as it stands.
        if (nPos > 0 && (sText[nPos] == ' ' || sText[nPos] == '\t')) {
            sLine.append(sText.substr(nPos + 1, nEnd - nPos - 1));
        } else {
            // A line is known to be complete only when the next one starts without a blank, so the
            // check runs one line behind. On the first pass sLine is empty and has no effect.
            if (std::string sWhy = endOfLine(); !sWhy.empty())
                return sWhy;
            sLine.assign(sText.substr(nPos, nEnd - nPos));
        }
        nPos = nEol + 1;
    }
    // The last line is still waiting at this point; without this call a BEGIN at the very end
    // would go uncounted.
    return endOfLine();
}

void ReportStoreWarnings(const std::string& sSource, const std::vector<std::string>& warnings)
{
    // Outside text, shown with its control characters as '?' so that it cannot steer a terminal.
    const std::string sShown = Shown(sSource);
    // At most five are printed, then a count of the rest: seven warnings give five lines and "2
    // more".
    for (std::size_t i = 0; i < warnings.size() && i < 5; ++i)
        std::fprintf(stderr, "outlookserver: warning: %s: %s\n", sShown.c_str(), Shown(warnings[i]).c_str());
    if (warnings.size() > 5)
        std::fprintf(stderr, "outlookserver: warning: %s: %zu more warnings of the same kind\n", sShown.c_str(),
                     warnings.size() - 5);
}

// Copies well-formed UTF-8 unchanged and puts U+FFFD in place of each byte that starts no valid
// sequence. Control characters, NUL among them, are valid and stay; Shown replaces those where
// needed.
std::string SanitizeUtf8(const std::string& s)
{
    std::string sOut;
    sOut.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::size_t nLen = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // The lead byte sets the length. 0xC0, 0xC1, bytes above 0xF4 and stray continuation bytes
        // match no branch and keep length 0, which marks them invalid.
        if (c < 0x80)
            nLen = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            nLen = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            nLen = 3;
            if (c == 0xE0)
                lo = 0xA0;  // no overlong forms
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            nLen = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        }
        // The length test comes first, so a sequence cut off by the end of the string is refused
        // before its missing bytes would be read.
        bool bOk = nLen > 0 && i + nLen <= n;
        for (std::size_t k = 1; bOk && k < nLen; ++k) {
            const unsigned char b = p[i + k];
            bOk = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        }
        if (bOk) {
            sOut.append(s, i, nLen);
            i += nLen;
        } else {
            sOut += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character right after a broken lead byte
            // survives: the bytes C3 28 become U+FFFD and "(".
            ++i;
        }
    }
    return sOut;
}

}  // namespace outlookserver
