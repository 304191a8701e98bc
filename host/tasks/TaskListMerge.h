// Imported tasks added to an existing task list (taskhost import --into).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HostTaskTree.h"

struct CMergedTask {
    std::uint32_t nImportedID = 0;  // its id in the imported tree
    std::uint32_t nID = 0;          // its id in the list
    int nDepth = 1;                 // 1 for a top-level task
    std::string sTitle;             // in the system code page
    bool bUpdated = false;          // a task of the list updated, not one added
};

struct CMergeResult {
    // In the order of the tree (each task before its subtasks).
    std::vector<CMergedTask> added;
    // Tasks of the list that an imported task with the same external id updated, in the order
    // of the imported tree; nID is the list's id, which stays.
    std::vector<CMergedTask> updated;
    // Both, in the order of the imported tree.
    std::vector<CMergedTask> merged;
    // Whether the list differs from what it was (an update may bring nothing new).
    bool bChanged = false;
    // Dependencies that read as a task id but name no imported task, kept as they were.
    std::vector<std::string> keptDependencies;
};

// Appends the tasks of imported at the top level of target, their subtasks below them. An
// imported task whose external id (not empty) is that of a task of target updates that task in
// place instead: all its fields become the imported ones but its id, its place in the tree and
// its position, and its imported subtasks are merged below it the same way. Each task of target
// is updated at most once (the first in tree order of those with the id); a second imported task
// with the same external id is added. The added tasks take the ids after target's largest, in
// tree order; a dependency that reads as
// the id of an imported task (decimal digits, white space around them allowed, as the exporters
// read it) follows its task to the new id; any other dependency (a foreign key, a list, an id
// the import does not have) is kept as it is. The project name of target stays. Throws
// CHostError, changing nothing, when the ids would pass 4294967295.
CMergeResult MergeTasks(const CHostTaskTree& imported, CHostTaskTree& target);

// A dependency text as a task id, as the exporters read it; false for anything else.
bool ParseTaskIDText(std::string_view sText, std::uint32_t& nID);
