#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "StringHashMap.h"
#include "TaskConverter.h"

class CXmlStreamWriter;

// The exported tasks that depend on each task, by host task id, in file order: one array of
// dependents with an offset per task, looked up by the id itself where the ids are dense (as a
// host numbers its tasks), else by its rank among the sorted ids. A large tree costs a few bytes
// a task instead of a hash node and a list each.
class CGanttDependents {
public:
    // ids: the exported tasks' ids; links: dependent and predecessor, in file order. Links whose
    // predecessor is no exported task are dropped.
    void Build(const std::vector<std::uint32_t>& ids,
               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& links);
    std::span<const std::uint32_t> Of(std::uint32_t nPredecessor) const;
    void Clear();

private:
    static constexpr std::size_t kNone = SIZE_MAX;
    std::size_t Slot(std::uint32_t nID) const;

    bool m_bDense = true;
    std::vector<std::uint8_t> m_exported;    // dense: whether the id is exported
    std::vector<std::uint32_t> m_sortedIds;  // otherwise
    std::vector<std::uint32_t> m_offsets;    // slot to its first dependent; one more at the end
    std::vector<std::uint32_t> m_dependents;
};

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
    CGanttDependents m_dependents;
    void CollectDependencies(ITaskTreeEx2* pTasks, TaskHandle hTask);

private:
    // One task's element with its own items (its subtasks follow), its allocations kept.
    void WriteTaskItems(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlStreamWriter& w);

    // The allocations in file order: task id and resource number; how many there are at most.
    std::vector<std::pair<int, int>> m_allocations;
    std::size_t m_nPeople = 0;
};

// The task's file reference as a GanttProject link: "file://" before drive and network paths,
// and the characters a URL decoder would change ("%", "+", space) escaped.
std::string MakeGanttLink(const std::string& sFileRef);
