// The texts by which the host shows the Outlook importer. It reads no file, so it has neither a
// file filter nor a default extension: those are null pointers, not empty texts.
#pragma once

inline constexpr const char OUTLOOK_MENU_TEXT[] = "Microsoft Outlook";
inline constexpr const char* OUTLOOK_FILE_FILTER = nullptr;
inline constexpr const char* OUTLOOK_DEFAULT_EXTENSION = nullptr;
