// The reading of a JSON task folder (JsonTaskStore.h has its format) straight from its bytes into
// tasks, without a document tree in between, so that its memory stays near the size of the file.
// Strict where a looser reading would change what the file says: a name given twice in one
// object is refused (the last one would win unseen), as is anything nested deeper than
// JSON_FOLDER_MAX_DEPTH, and numbers are judged by their text, so that no conversion rounds them.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "TaskStore.h"

namespace outlookserver {

// Objects and arrays nested deeper than this are refused: a folder needs 3 levels.
inline constexpr std::size_t JSON_FOLDER_MAX_DEPTH = 64;

struct JsonFolderTask {
    StoredTask task;
    // The task's bytes in the text: from its '{' to its '}', for a rewrite that keeps every
    // other byte.
    std::size_t nBegin = 0;
    std::size_t nEnd = 0;
};

// The tasks of the folder text sText. Throws CTaskStoreError "<sPath>: <place>: <what>".
std::vector<JsonFolderTask> ParseJsonTaskFolder(std::string_view sText, const std::string& sPath);

// The folder file read through the bounded reader and parsed; throws CTaskStoreError. pText gets
// the bytes read, pStat the state of the file they were read from.
std::vector<JsonFolderTask> ReadJsonTaskFolder(const std::string& sPath, std::string* pText = nullptr,
                                               struct stat* pStat = nullptr);

}  // namespace outlookserver
