// Turns the VTODO components of a parsed iCalendar object into the task folder's tasks. Shared by
// the file store and the CalDAV store, so both answer the same tasks for the same calendar data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "TaskStore.h"

typedef struct icalcomponent_impl icalcomponent;

namespace outlookserver {

// True for the component of a single task or of a series' master; false for the overriding
// instances of a recurring task (they carry a RECURRENCE-ID), which the folder does not list.
bool IsTaskMaster(icalcomponent* pTodo);

// The task of one VTODO. The VTIMEZONE components of its VCALENDAR resolve the TZID of its times
// before the system's zones do; a TZID that names neither, or that is no zone name at all (a path),
// leaves its time floating, with a warning added to pWarnings. sLocator is left empty for the
// store to fill in.
StoredTask MapTodo(icalcomponent* pTodo, std::vector<std::string>* pWarnings = nullptr);

// Whether a TZID may name a zone of the system's database: a name such as "Europe/Berlin", never
// a path (no leading '/', no "/." or "./" sequence, no "..", no control character).
bool IsZoneName(std::string_view sTzid);

// The UID of a VTODO, "" when it has none.
std::string TodoUid(icalcomponent* pTodo);

// Bounds on the iCalendar text handed to the library, checked before it sees any: it frees its
// tree recursively (deep nesting overflows the stack), takes time that grows with the square of a
// line's length, and does not survive running out of memory, so each piece it parses is bounded.
inline constexpr std::size_t MAX_COMPONENT_DEPTH = 32;
inline constexpr std::size_t MAX_LINE_LENGTH = std::size_t{256} << 10;  // a line of the text, in bytes
inline constexpr std::size_t MAX_PARSED_SIZE = std::size_t{4} << 20;    // one component as parsed

// The name of a content line (unfolded) as the library takes it: up to the first ';' or ':'
// outside quotes, trailing white space dropped, in capitals; "" for a line without either.
std::string ContentLineName(std::string_view sLine);

// "" when the library may parse sText, else why not: a NUL byte, a line longer than
// MAX_LINE_LENGTH, components (counted as the library counts its BEGIN lines) nested deeper
// than MAX_COMPONENT_DEPTH, or more than MAX_PARSED_SIZE bytes.
std::string CheckCalendarText(std::string_view sText);

// Warnings of a store about its source go to standard error, where the host's own do: the first
// five, the rest counted.
void ReportStoreWarnings(const std::string& sSource, const std::vector<std::string>& warnings);

// Valid UTF-8: each byte that does not belong to a well-formed sequence becomes U+FFFD.
std::string SanitizeUtf8(const std::string& s);

}  // namespace outlookserver
