// One task of the host's in-memory tree, with every field the task-tree interface can reach.
#pragma once

#include <cstdint>
#include <optional>

#include "TaskAttributes.h"
#include "TaskPeople.h"
#include "TaskText.h"
#include "TaskTree.h"

// Texts are kept in the system ANSI code page, as the plug-ins speak them. A tree holds many
// tasks: the numbers come first, without gaps between them, and the texts cost a pointer each.
struct CHostTask {
    TaskHandle hParent = 0;
    TaskHandle hFirstChild = 0;
    TaskHandle hLastChild = 0;
    TaskHandle hNextSibling = 0;
    // 1 for a top-level task.
    int nDepth = 1;
    std::uint32_t nID = 0;

    double dTimeEstimate = 0;
    double dTimeSpent = 0;
    double dCost = 0;
    int nTimeEstimateUnits = 0;
    int nTimeSpentUnits = 0;
    int nPriority = 0;
    // 0 to 100.
    int nPercentDone = 0;
    time32_t tLastModified = 0;
    time32_t tDoneDate = 0;
    time32_t tStartDate = 0;
    time32_t tDueDate = 0;
    time32_t tCreationDate = 0;
    int nPosition = 0;
    int nRisk = 0;
    int nRegularity = 0;
    DWORD dwSpecific1 = 0;
    DWORD dwSpecific2 = 0;
    // No colour when empty; GetTaskColor then answers 0 and "TEXTWEBCOLOR" "".
    std::optional<COLORREF> color;
    bool bFlagged = false;
    bool bRecalcFromDue = false;

    CTaskText sTitle;
    CTaskText sComments;
    CTaskText sStatus;
    CTaskText sFileReference;
    CTaskText sCreatedBy;
    CTaskPeople allocatedTo;
    CTaskText sAllocatedBy;
    CTaskText sCategory;
    CTaskText sExternalID;
    CTaskText sDependency;
    CTaskText sVersion;
    // Named attributes answered by GetTaskAttribute; "TEXTWEBCOLOR" is derived from the colour.
    CTaskAttributes attributes;

    bool operator==(const CHostTask&) const = default;
};
