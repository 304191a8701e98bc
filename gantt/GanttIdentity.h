// The texts by which the host shows the GanttProject converters; the exporter and the importer
// return the same ones.
#pragma once

inline constexpr const char GANTT_MENU_TEXT[] = "GanttProject";
inline constexpr const char GANTT_FILE_FILTER[] = "GanttProject Files (*.gan)|*.gan||";
inline constexpr const char GANTT_DEFAULT_EXTENSION[] = "gan";
