// The steps the commands share: choosing a plug-in by file extension, reading and writing task
// lists, and driving a converter with the host's tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostTaskTree.h"
#include "InputFile.h"

// What the command line set for the whole run.
struct CHostOptions {
    // --strict: a text that loses characters to the code page fails the run.
    bool bStrict = false;
    // --max-input-size: the largest input file read.
    std::uint64_t nMaxInputSize = TASKHOST_DEFAULT_MAX_INPUT_SIZE;
    // --format: the format of convert's input whatever its name ("gan", "mm", "json"; "" to
    // go by the name, or for standard input by its first bytes).
    std::string sFormat;
    // --in-place: an output may be the input file itself.
    bool bInPlace = false;
};
CHostOptions& HostOptions();

// One warning on stderr per text that lost characters (the first few by place, the rest
// counted), reading a task list (characters became '?') or writing one (bytes became U+FFFD);
// with --strict a CTaskListError naming the first instead.
void ReportLostCharacters(const std::string& sFile, const std::vector<std::string>& places, bool bWriting);

// The tree as task-list text for sForName (a file, or standard output), losses reported.
std::string TaskListText(const CHostTaskTree& tree, const std::string& sForName);
// Writes the tree as a task-list file, losses reported first; "-" is standard output.
void SaveTasks(const CHostTaskTree& tree, const std::string& sPath);

// The plug-in that reads and writes a file: "ganttconv" for .gan, "mindmapconv" for .mm, "" for
// the host's own .json (case does not matter). Throws CInputError for any other extension.
std::string PluginForFile(const std::string& sPath);
// The same for an input: --format when given; for standard input ("-") without it, told from
// its first bytes (JSON, or XML whose document element is "project" or "map").
std::string PluginForInput(const std::string& sPath);
// Refuses (CUsageError) an output that is the input file itself unless --in-place allows it.
void CheckNotTheInput(const std::string& sInput, const std::string& sOutput);

// Reads a task list within the input size limit, losses reported.
void LoadTasks(const std::string& sPath, CHostTaskTree& tree);

// Imports sInput into the tree with the plug-in's importer (sInput may be "" for an importer that
// reads no file). Throws CHostError when the plug-in cannot be loaded, has no importer, the input
// cannot be read (no regular file, beyond the size limit) or the converter reports failure; for a
// format the host knows as XML the message says what is wrong with the file where the host can
// tell.
void ImportWithPlugin(const std::string& sPlugin, const std::string& sInput, CHostTaskTree& tree);

// Exports the tree to sOutput with the plug-in's exporter, through a temporary file that
// replaces sOutput only when the converter succeeded; "-" is standard output, written once the
// converter succeeded.
void ExportWithPlugin(const std::string& sPlugin, CHostTaskTree& tree, const std::string& sOutput);

// The number of tasks, for messages: "1 task", "12 tasks".
std::string TaskCountText(const CHostTaskTree& tree);
