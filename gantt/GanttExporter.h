#pragma once

#include <string>

#include "StringHashMap.h"
#include "TaskConverter.h"

class CXmlElement;

class CGanttExporter : public ITaskExporter {
public:
    CGanttExporter() = default;

    void Release() override;
    const char* GetMenuText() const override;
    const char* GetFileFilter() const override;
    const char* GetDefaultExtension() const override;
    // Writes the whole tree as a GanttProject project; true when the file was written.
    bool Export(ITaskTree* pSource, const char* szDestPath) override;

    virtual ~CGanttExporter() = default;

protected:
    // One task element for hTask, its subtree and the rest of its sibling chain, under pXParent;
    // their allocations go to pXAllocations. False when an element cannot be made.
    bool ExportTask(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlElement* pXParent, CXmlElement* pXAllocations);
    // Numbers every allocated person of the sibling chain from hTask and its subtrees.
    void CollectResources(ITaskTreeEx2* pTasks, TaskHandle hTask);
    void AddResources(ITaskTreeEx2* pTasks, CXmlElement* pXRoot);
    void AddDisplayColumns(CXmlElement* pXRoot);
    void AddCalendars(CXmlElement* pXRoot);

    // Person's name (compared byte for byte) to resource number. The resources are written in
    // this map's iteration order, so it must be the framework's 17-bucket order.
    platform::CStringHashMap<int> m_mapResourceIDs;

private:
    // One task's own items and allocations, without its subtasks.
    bool ExportTaskItems(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlElement* pXTask, CXmlElement* pXAllocations);
};

// The task's file reference as a GanttProject link: "file://" before drive and network paths,
// and the characters a URL decoder would change ("%", "+", space) escaped.
std::string MakeGanttLink(const std::string& sFileRef);
