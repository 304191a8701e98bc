// The host's task tree: tasks in memory, served to the plug-ins through all three interface
// versions. Values are stored as they are set and never derived: the calc flags are ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "HostTask.h"
#include "HostTaskStore.h"
#include "IdSet.h"
#include "TaskTree.h"

class CHostTaskTree : public ITaskTreeEx2 {
public:
    // Tasks nest at most this deep; NewTask refuses a deeper one.
    static constexpr int MAX_DEPTH = 1000;
    // A task holds at most this many allocated people (the count is 8 bits wide).
    static constexpr std::size_t MAX_ALLOCATED_TO = 255;
    // The name GetTaskAttribute derives from the colour.
    static constexpr const char* ATTRIB_TEXTWEBCOLOR = "TEXTWEBCOLOR";
    // The name GetTaskAttribute answers with the dependency (the interface has no getter of it).
    static constexpr const char* ATTRIB_DEPENDS = "DEPENDS";

    CHostTaskTree() = default;
    virtual ~CHostTaskTree() = default;
    CHostTaskTree(const CHostTaskTree&) = delete;
    CHostTaskTree& operator=(const CHostTaskTree&) = delete;

    // Host side. AddTask appends a task like NewTask; nID = 0 assigns the next free id, any
    // other id must not be in use yet. Returns 0 on failure (bad parent, too deep, id taken).
    TaskHandle AddTask(std::string_view sTitle, TaskHandle hParent, std::uint32_t nID = 0);
    bool IsIDInUse(std::uint32_t nID) const { return m_ids.Contains(nID); }
    CHostTask* Find(TaskHandle hTask)
    {
        return hTask != 0 && hTask <= m_tasks.size() ? &m_tasks[hTask - 1] : nullptr;
    }
    const CHostTask* Find(TaskHandle hTask) const
    {
        return hTask != 0 && hTask <= m_tasks.size() ? &m_tasks[hTask - 1] : nullptr;
    }
    std::size_t TaskCount() const { return m_tasks.size(); }
    const std::string& ProjectName() const { return m_sProjectName; }
    void SetProjectNameText(std::string sName) { m_sProjectName = std::move(sName); }
    // Back to the state of a new tree: no tasks, no project name.
    void Clear();
    // "#rrggbb" of a COLORREF (red in the low byte).
    static std::string FormatWebColor(COLORREF color);
    // Called when a plug-in sets a text of a task (the title by NewTask, then comments,
    // allocatedTo, allocatedBy, category, externalId: named as in the task-list file), after the
    // text is stored; so that the host can tell which texts a conversion on the way spoilt.
    void SetTextObserver(std::function<void(TaskHandle hTask, const char* szField)> observer)
    {
        m_textObserver = std::move(observer);
    }

    // ITaskTree
    HRESULT QueryInterface(REFIID riid, void** ppObject) override;
    const char* GetProjectName() const override;
    bool SetProjectName(const char* szName) override;
    TaskHandle NewTask(const char* szTitle, TaskHandle hParent) override;
    TaskHandle GetFirstTask(TaskHandle hParent = 0) const override;
    TaskHandle GetNextTask(TaskHandle hTask) const override;
    const char* GetTaskTitle(TaskHandle hTask) const override;
    const char* GetTaskComments(TaskHandle hTask) const override;
    const char* GetTaskStatus(TaskHandle hTask) const override;
    const char* GetTaskFileReferencePath(TaskHandle hTask) const override;
    std::uint32_t GetTaskID(TaskHandle hTask) const override;
    COLORREF GetTaskColor(TaskHandle hTask) const override;
    int GetTaskPriority(TaskHandle hTask, BOOL bCalc) const override;
    unsigned char GetTaskPercentDone(TaskHandle hTask, BOOL bCalc) const override;
    double GetTaskTimeEstimate(TaskHandle hTask, int& nUnits, BOOL bCalc) const override;
    double GetTaskTimeSpent(TaskHandle hTask, int& nUnits, BOOL bCalc) const override;
    time32_t GetTaskLastModified(TaskHandle hTask) const override;
    time32_t GetTaskDoneDate(TaskHandle hTask) const override;
    time32_t GetTaskStartDate(TaskHandle hTask) const override;
    int GetTaskPosition(TaskHandle hTask) const override;
    const char* GetTaskAttribute(TaskHandle hTask, const char* szAttrib) const override;
    bool SetTaskComments(TaskHandle hTask, const char* szComments) override;
    bool SetTaskAllocatedTo(TaskHandle hTask, const char* szAllocTo) override;
    bool SetTaskAllocatedBy(TaskHandle hTask, const char* szAllocBy) override;
    bool SetTaskCategory(TaskHandle hTask, const char* szCategory) override;
    bool SetTaskStatus(TaskHandle hTask, const char* szStatus) override;
    bool SetTaskFileReferencePath(TaskHandle hTask, const char* szFileRefPath) override;
    bool SetTaskColor(TaskHandle hTask, COLORREF color) override;
    bool SetTaskPriority(TaskHandle hTask, signed char nPriority) override;
    bool SetTaskPercentDone(TaskHandle hTask, int nPercent) override;
    bool SetTaskTimeEstimate(TaskHandle hTask, double dTime, int nUnits) override;
    bool SetTaskTimeSpent(TaskHandle hTask, double dTime, int nUnits) override;
    bool SetTaskLastModified(TaskHandle hTask, time32_t tLastMod) override;
    bool SetTaskDoneDate(TaskHandle hTask, time32_t tDoneDate) override;
    bool SetTaskDueDate(TaskHandle hTask, time32_t tDueDate) override;
    bool SetTaskStartDate(TaskHandle hTask, time32_t tStartDate) override;
    bool SetTaskPosition(TaskHandle hTask, int nPos) override;
    bool SetTaskFlag(TaskHandle hTask, BOOL bFlag) override;
    unsigned char IsTaskFlagged(TaskHandle hTask) const override;
    const char* GetTaskCreatedBy(TaskHandle hTask) const override;
    time32_t GetTaskCreationDate(TaskHandle hTask) const override;
    bool SetTaskCreatedBy(TaskHandle hTask, const char* szCreatedBy) override;
    bool SetTaskCreationDate(TaskHandle hTask, time32_t tCreationDate) override;
    time32_t GetTaskDueDate(TaskHandle hTask, BOOL bCalc) const override;
    int GetTaskRisk(TaskHandle hTask, BOOL bCalc) const override;
    const char* GetTaskExternalID(TaskHandle hTask) const override;
    bool SetTaskRisk(TaskHandle hTask, int nRisk) override;
    bool SetTaskExternalID(TaskHandle hTask, const char* szID) override;
    double GetTaskCost(TaskHandle hTask, BOOL bCalc) const override;
    bool SetTaskCost(TaskHandle hTask, double dCost) override;
    bool SetTaskDependency(TaskHandle hTask, const char* szDepends) override;
    bool SetTaskRecurrence(TaskHandle hTask, int nRegularity, DWORD dwSpecific1, DWORD dwSpecific2,
                           BOOL bRecalcFromDue) override;
    bool GetTaskRecurrence(TaskHandle hTask, int& nRegularity, DWORD& dwSpecific1, DWORD& dwSpecific2,
                           BOOL& bRecalcFromDue) const override;
    bool SetTaskVersion(TaskHandle hTask, const char* szVersion) override;
    const char* GetTaskVersion(TaskHandle hTask) const override;

    // ITaskTreeEx2
    unsigned char GetTaskAllocatedToCount(TaskHandle hTask) const override;
    bool AddTaskAllocatedTo(TaskHandle hTask, const char* szAllocTo) override;
    const char* GetTaskAllocatedTo(TaskHandle hTask, int nIndex) const override;

private:
    std::function<void(TaskHandle, const char*)> m_textObserver;
    void TextSet(TaskHandle hTask, const char* szField)
    {
        if (m_textObserver && hTask)
            m_textObserver(hTask, szField);
    }
    std::uint32_t NextFreeID() const;
    bool SetText(TaskHandle hTask, CTaskText CHostTask::*pField, const char* szText);
    const char* Text(TaskHandle hTask, CTaskText CHostTask::*pField) const;

    std::string m_sProjectName;
    // Handle h is m_tasks[h - 1]; tasks are never removed nor moved.
    CHostTaskStore m_tasks;
    TaskHandle m_hFirstTop = 0;
    TaskHandle m_hLastTop = 0;
    CIdSet m_ids;
    std::uint32_t m_nMaxID = 0;
    // Keeps the text of a derived attribute alive until the next call.
    mutable std::string m_sAttribute;
};
