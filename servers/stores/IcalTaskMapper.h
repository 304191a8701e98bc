// Turns the VTODO components of a parsed iCalendar object into the task folder's tasks. Shared by
// the file store and the CalDAV store, so both answer the same tasks for the same calendar data.
#pragma once

#include <cstddef>
#include <string>

#include "TaskStore.h"

typedef struct icalcomponent_impl icalcomponent;

namespace outlookserver {

// True for the component of a single task or of a series' master; false for the overriding
// instances of a recurring task (they carry a RECURRENCE-ID), which the folder does not list.
bool IsTaskMaster(icalcomponent* pTodo);

// The task of one VTODO. The VTIMEZONE components of its VCALENDAR resolve the TZID of its times
// before the system's zones do. sLocator is left empty for the store to fill in.
StoredTask MapTodo(icalcomponent* pTodo);

// The UID of a VTODO, "" when it has none.
std::string TodoUid(icalcomponent* pTodo);

// Components nested deeper than this are refused before the library sees them: it frees its
// tree recursively.
inline constexpr std::size_t MAX_COMPONENT_DEPTH = 32;

// False when iCalendar text (folded lines read unfolded) nests BEGIN lines deeper than
// MAX_COMPONENT_DEPTH.
bool NestingWithinLimit(const std::string& sText);

// Valid UTF-8: each byte that does not belong to a well-formed sequence becomes U+FFFD.
std::string SanitizeUtf8(const std::string& s);

}  // namespace outlookserver
