// The texts by which the host shows the FreeMind converters; the exporter and the importer
// return the same ones.
#pragma once

inline constexpr const char FREEMIND_MENU_TEXT[] = "FreeMind";
inline constexpr const char FREEMIND_FILE_FILTER[] = "FreeMind Files (*.mm)|*.mm||";
inline constexpr const char FREEMIND_DEFAULT_EXTENSION[] = "mm";
