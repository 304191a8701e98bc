#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "GanttDates.h"
#include "GanttTaskIds.h"
#include "TaskConverter.h"

class CXmlElement;
class CXmlValueNames;

class CGanttImporter : public ITaskImporter {
public:
    CGanttImporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    // Adds the project's tasks, with their people and dependencies, to the tree.
    bool Import(const char* szSourcePath, ITaskTree* pDest) override;

    virtual ~CGanttImporter() = default;

protected:
    // One host task per task element of pXTask's sibling chain and their nested task elements,
    // under hParent. False as soon as the host cannot create a task.
    bool ImportTask(CXmlElement* pXTask, ITaskTreeEx2* pTasks, TaskHandle hParent);
    void ImportAllocations(CXmlElement* pXRoot, ITaskTreeEx2* pTasks);
    void ReadResources(CXmlElement* pXRoot);
    // Each task that depends on others gets the first of them in file order.
    void ImportDependencies(ITaskTreeEx2* pTasks);

    // GanttProject task id to the task created for it (a later id replaces an earlier one) and
    // whether a dependency names the id as its successor.
    CGanttTaskIds m_ids;
    // Resource number to the person's name.
    std::unordered_map<int, std::string> m_mapResourceNames;

private:
    struct CTaskItems;
    // One task element's values, without its nested tasks.
    // dependNames: the names of a depend's values ("type", "id"), looked up once per import.
    void ImportTaskItems(const CTaskItems& items, const CXmlValueNames& dependNames, ITaskTreeEx2* pTasks,
                         TaskHandle hTask);
    // Everything the import keeps is given back, after an import and after a failure.
    void ClearMaps();

    struct CDependency {
        int nSuccessorID;
        TaskHandle hPredecessor;
    };
    // Finish-to-start links in file order, the first for each successor only.
    std::vector<CDependency> m_aDependencies;
    // Start and end days repeat across tasks; one import sees one time zone.
    CLocalMidnightCache m_midnights;
};

// A GanttProject link back to a file reference or link: "%XX" escapes decoded, "+" read as a
// space when the whole link is URL-encoded, and a leading "file://" removed.
std::string ParseGanttLink(std::string_view sLink);
