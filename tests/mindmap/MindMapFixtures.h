// Shared pieces of the FreeMind tests: a code page for the test, the reference task tree, and
// running the converters on files in a scratch folder.
#pragma once

#include <string>
#include <vector>

#include "CodePage.h"
#include "CodePageScope.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"

namespace mmtest {

// A title longer than the 8192 bytes up to which a value is an attribute by default.
std::string LongTitle();

// The tree behind the golden export (texts in code page 1252): every field set on the first
// task, a done task with a note, nested tasks, priorities 7, 10 and -1, a null text, non-ASCII
// texts and a title longer than 8192 bytes. Three top-level tasks.
void BuildReferenceTree(CRecordingTaskTree& tree);

// Exports the tree to sPath with a fresh exporter; the exporter's result.
bool ExportTo(ITaskTree& tree, const std::string& sPath);
// Imports sPath into the tree with a fresh importer; the importer's result.
bool ImportFrom(const std::string& sPath, ITaskTree& tree);
// Writes sMap to a file in the folder and imports it.
bool ImportText(const testpaths::ScratchDir& dir, const std::string& sMap, ITaskTree& tree);

// The values of an attribute NAME="..." in the order they appear in the text.
std::vector<std::string> AttributeValues(const std::string& sText, const std::string& sName);

}  // namespace mmtest
