// The host's task-list file: JSON text in UTF-8 (format in host/README.md). Texts are converted
// to the system ANSI code page on reading and back on writing, here and nowhere else.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HostTaskTree.h"
#include "InputFile.h"

// JSON nesting deeper than this is refused before it is parsed; it leaves room for the deepest
// task nesting the tree takes.
inline constexpr int TASKLIST_MAX_JSON_DEPTH = 2 * CHostTaskTree::MAX_DEPTH + 2;

struct CTaskListReadInfo {
    // Some characters had no place in the system code page and became '?'.
    bool bLostCharacters = false;
    // Where: "tasks[0].title", "tasks[2].attributes.Farbe (the name)", in file order.
    std::vector<std::string> lostPlaces;
};

// Reads JSON text into an empty tree. sFileName names the source in error messages. Throws
// CTaskListError for malformed JSON, wrong types, unknown or repeated fields, out-of-range
// numbers, and two different names (attributes, people of a task) that the system code page
// makes one.
CTaskListReadInfo ReadTaskList(std::string_view sJson, const std::string& sFileName, CHostTaskTree& tree);
// The two ways ReadTaskList reads, for tests that compare them. ReadTaskListFast answers nothing
// (and leaves the tree empty) for a text that the fast parser or its reader does not take as it
// is; ReadTaskListWithLibrary takes what ReadTaskList takes and says what is wrong with the rest.
std::optional<CTaskListReadInfo> ReadTaskListFast(std::string_view sJson, const std::string& sFileName,
                                                  CHostTaskTree& tree);
CTaskListReadInfo ReadTaskListWithLibrary(std::string_view sJson, const std::string& sFileName, CHostTaskTree& tree);

// The tree as JSON text, ending in a line break. The places of texts whose bytes are not valid
// in the system code page (they become U+FFFD) go to *pLostPlaces; two attribute names of a
// task that would become one are refused (CTaskListError without a file name).
std::string WriteTaskList(const CHostTaskTree& tree, std::vector<std::string>* pLostPlaces = nullptr);

// The same for files; errors name the file (CHostError, CTaskListError). The file must be a
// regular file of at most nMaxSize bytes.
CTaskListReadInfo LoadTaskListFile(const std::string& sPath, CHostTaskTree& tree,
                                   std::uint64_t nMaxSize = TASKHOST_DEFAULT_MAX_INPUT_SIZE);
// Writes through a temporary file: an existing file is replaced only by a complete one.
// beforeCommit, when given, sees the losses once the whole text is written and may refuse it
// (by throwing) before the file takes the target's place.
void SaveTaskListFile(const CHostTaskTree& tree, const std::string& sPath,
                      std::vector<std::string>* pLostPlaces = nullptr,
                      const std::function<void()>& beforeCommit = nullptr);
