// One task of the host's in-memory tree, with every field the task-tree interface can reach.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TaskTree.h"

// Texts are kept in the system ANSI code page, as the plug-ins speak them.
struct CHostTask {
    TaskHandle hParent = 0;
    TaskHandle hFirstChild = 0;
    TaskHandle hLastChild = 0;
    TaskHandle hNextSibling = 0;
    // 1 for a top-level task.
    int nDepth = 1;

    std::uint32_t nID = 0;
    std::string sTitle;
    std::string sComments;
    std::string sStatus;
    std::string sFileReference;
    // No colour when empty; GetTaskColor then answers 0 and "TEXTWEBCOLOR" "".
    std::optional<COLORREF> color;
    int nPriority = 0;
    // 0 to 100.
    int nPercentDone = 0;
    double dTimeEstimate = 0;
    int nTimeEstimateUnits = 0;
    double dTimeSpent = 0;
    int nTimeSpentUnits = 0;
    time32_t tLastModified = 0;
    time32_t tDoneDate = 0;
    time32_t tStartDate = 0;
    time32_t tDueDate = 0;
    time32_t tCreationDate = 0;
    int nPosition = 0;
    bool bFlagged = false;
    std::string sCreatedBy;
    std::vector<std::string> allocatedTo;
    std::string sAllocatedBy;
    std::string sCategory;
    int nRisk = 0;
    std::string sExternalID;
    double dCost = 0;
    std::string sDependency;
    int nRegularity = 0;
    DWORD dwSpecific1 = 0;
    DWORD dwSpecific2 = 0;
    bool bRecalcFromDue = false;
    std::string sVersion;
    // Named attributes answered by GetTaskAttribute; "TEXTWEBCOLOR" is derived from the colour.
    std::map<std::string, std::string> attributes;

    bool operator==(const CHostTask&) const = default;
};
