// A task tree for tests: it holds tasks in memory, serves all three interface versions (or
// fewer, to test refusals) and writes every host call it receives as one line of text, e.g.
//   NewTask("Plan", 0) -> 3
//   SetTaskDueDate(3, 1233964800)
// so an import test compares a call log with an expected one. Getters are logged only when
// SetLogGetters(true) is set, to keep export logs readable.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TaskTree.h"

struct RecordedTask {
    TaskHandle hTask = 0;
    TaskHandle hParent = 0;
    std::vector<TaskHandle> children;

    // Texts: nullopt makes the getter return a null pointer.
    std::optional<std::string> title = std::string();
    std::optional<std::string> comments = std::string();
    std::optional<std::string> status = std::string();
    std::optional<std::string> fileRef = std::string();
    std::optional<std::string> createdBy = std::string();
    std::optional<std::string> externalId = std::string();
    std::optional<std::string> version = std::string();
    std::string allocatedBy;
    std::string category;
    std::string dependency;
    std::vector<std::string> allocatedTo;
    // Named attributes answered by GetTaskAttribute ("TEXTWEBCOLOR" and the like).
    std::map<std::string, std::string> attributes;

    std::uint32_t id = 0;
    COLORREF color = 0;
    int priority = 0;
    int percentDone = 0;
    double timeEstimate = 0;
    int timeEstimateUnits = 0;
    double timeSpent = 0;
    int timeSpentUnits = 0;
    time32_t lastModified = 0;
    time32_t doneDate = 0;
    time32_t startDate = 0;
    time32_t dueDate = 0;
    time32_t creationDate = 0;
    int position = 0;
    BOOL flag = FALSE;
    int risk = 0;
    double cost = 0;
    int nRegularity = 0;
    DWORD dwSpecific1 = 0;
    DWORD dwSpecific2 = 0;
    BOOL bRecalcFromDue = FALSE;
};

class CRecordingTaskTree : public ITaskTreeEx2 {
public:
    // Interface versions QueryInterface hands out: 0 the base only, 1 up to ITaskTreeEx,
    // 2 up to ITaskTreeEx2.
    explicit CRecordingTaskTree(int nInterfaceLevel = 2);
    virtual ~CRecordingTaskTree() = default;

    // Building a tree for an export test, without logging. Ids default to the handle.
    TaskHandle Add(const std::string& sTitle, TaskHandle hParent = 0);
    RecordedTask& Task(TaskHandle hTask);
    const RecordedTask& Task(TaskHandle hTask) const;
    // Handles in creation order.
    const std::vector<TaskHandle>& AllTasks() const { return m_order; }
    std::string& ProjectName() { return m_sProjectName; }

    // NewTask returns 0 once this many tasks have been created through it (-1 = never).
    void FailNewTaskAfter(int nCount) { m_nFailAfter = nCount; }
    void SetLogGetters(bool bLog) { m_bLogGetters = bLog; }
    const std::vector<std::string>& Log() const { return m_log; }
    // The log as one text, a line per call.
    std::string LogText() const;
    void ClearLog() { m_log.clear(); }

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

    // Log-line helpers, public so tests can build expected lines the same way.
    static std::string Quote(const char* sz);
    static std::string Num(double d);

private:
    RecordedTask* Find(TaskHandle hTask);
    const RecordedTask* Find(TaskHandle hTask) const;
    void Record(std::string sLine) const;
    void RecordGet(const std::string& sLine) const;
    static const char* Text(const std::optional<std::string>& s);

    int m_nLevel;
    std::string m_sProjectName;
    std::map<TaskHandle, RecordedTask> m_tasks;
    std::vector<TaskHandle> m_order;
    std::vector<TaskHandle> m_topLevel;
    // Next sibling of each task, so that walks over long sibling lists stay linear.
    std::unordered_map<TaskHandle, TaskHandle> m_next;
    TaskHandle m_hNext = 1;
    int m_nFailAfter = -1;
    int m_nCreated = 0;
    bool m_bLogGetters = false;
    mutable std::vector<std::string> m_log;
};
