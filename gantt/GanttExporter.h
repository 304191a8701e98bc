#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "StringHashMap.h"
#include "TaskConverter.h"

class CXmlStreamWriter;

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
    // The whole document through the writer; false when it cannot be written.
    bool WriteProject(ITaskTree* pSource, ITaskTreeEx2* pTasks, CXmlStreamWriter& w);
    // The task elements of the sibling chain from hTask with their subtrees; their allocations
    // are kept for after the tasks. False when the writer fails.
    bool WriteTasks(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlStreamWriter& w);
    // Numbers every allocated person of the sibling chain from hTask and its subtrees.
    void CollectResources(ITaskTreeEx2* pTasks, TaskHandle hTask);
    void WriteResources(CXmlStreamWriter& w);
    void WriteDisplayColumns(CXmlStreamWriter& w);
    void WriteCalendars(CXmlStreamWriter& w);

    // Person's name (compared byte for byte) to resource number. The resources are written in
    // this map's iteration order, so it must be the framework's 17-bucket order.
    platform::CStringHashMap<int> m_mapResourceIDs;

    // Host task id to the ids of the exported tasks that depend on it, in file order. Filled by
    // CollectDependencies from the host attribute that holds a task's dependency.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_mapDependents;
    void CollectDependencies(ITaskTreeEx2* pTasks, TaskHandle hTask);

private:
    // One task's element with its own items (its subtasks follow), its allocations kept.
    void WriteTaskItems(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlStreamWriter& w);

    // The allocations in file order: task id and resource number.
    std::vector<std::pair<int, int>> m_allocations;
};

// The task's file reference as a GanttProject link: "file://" before drive and network paths,
// and the characters a URL decoder would change ("%", "+", space) escaped.
std::string MakeGanttLink(const std::string& sFileRef);
