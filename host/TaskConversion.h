// The steps the commands share: choosing a plug-in by file extension, reading and writing task
// lists, and driving a converter with the host's tree.
#pragma once

#include <string>

#include "HostTaskTree.h"

// The plug-in that reads and writes a file: "ganttconv" for .gan, "mindmapconv" for .mm, "" for
// the host's own .json (case does not matter). Throws CHostError for any other extension.
std::string PluginForFile(const std::string& sPath);

// Reads a task list, with a warning on stderr when characters became '?'.
void LoadTasks(const std::string& sPath, CHostTaskTree& tree);

// Imports sInput into the tree with the plug-in's importer (sInput may be "" for an importer that
// reads no file). Throws CHostError when the plug-in
// cannot be loaded, has no importer, the input cannot be read or the converter reports failure.
void ImportWithPlugin(const std::string& sPlugin, const std::string& sInput, CHostTaskTree& tree);

// Exports the tree to sOutput with the plug-in's exporter, through a temporary file that
// replaces sOutput only when the converter succeeded.
void ExportWithPlugin(const std::string& sPlugin, CHostTaskTree& tree, const std::string& sOutput);

// The number of tasks, for messages: "1 task", "12 tasks".
std::string TaskCountText(const CHostTaskTree& tree);
