// The host's task-list file: JSON text in UTF-8 (format in host/README.md). Texts are converted
// to the system ANSI code page on reading and back on writing, here and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "HostTaskTree.h"

// JSON nesting deeper than this is refused before it is parsed; it leaves room for the deepest
// task nesting the tree takes.
inline constexpr int TASKLIST_MAX_JSON_DEPTH = 2 * CHostTaskTree::MAX_DEPTH + 2;

struct CTaskListReadInfo {
    // Some characters had no place in the system code page and became '?'.
    bool bLostCharacters = false;
};

// Reads JSON text into an empty tree. sFileName names the source in error messages. Throws
// CTaskListError for malformed JSON, wrong types, unknown fields and out-of-range numbers.
CTaskListReadInfo ReadTaskList(std::string_view sJson, const std::string& sFileName, CHostTaskTree& tree);

// The tree as JSON text, ending in a line break.
std::string WriteTaskList(const CHostTaskTree& tree);

// The same for files; errors name the file (CHostError, CTaskListError).
CTaskListReadInfo LoadTaskListFile(const std::string& sPath, CHostTaskTree& tree);
// Writes through a temporary file: an existing file is replaced only by a complete one.
void SaveTaskListFile(const CHostTaskTree& tree, const std::string& sPath);
