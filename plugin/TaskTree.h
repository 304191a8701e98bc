// The host's task-tree interface as the converters see it. The host lends it to one Export or
// Import call; converters never keep it and never count references on it.
#pragma once

#include <cstdint>

#include "Guid.h"

// Opaque handle of one host task; 0 = none and, as a parent, the top level.
using TaskHandle = std::uint32_t;
// Host dates: seconds since 1 January 1970 in 32 bits, 0 = not set.
using time32_t = std::int32_t;

// {5A1AC54B-084F-4299-B5AA-2B9322F13DC0}
inline constexpr IID IID_ITaskTreeEx = {0x5A1AC54B, 0x084F, 0x4299, {0xB5, 0xAA, 0x2B, 0x93, 0x22, 0xF1, 0x3D, 0xC0}};
// {65781A9B-CED2-490A-A939-716DD9185333}
inline constexpr IID IID_ITaskTreeEx2 = {
    0x65781A9B, 0xCED2, 0x490A, {0xA9, 0x39, 0x71, 0x6D, 0xD9, 0x18, 0x53, 0x33}};

// The operations keep this order in every version: hosts and plug-ins call them by slot.
// Returned texts belong to the host and are valid until the next call; they may be null.
class ITaskTree {
public:
    // Sets *ppObject to null first, then to the requested interface when the host has it.
    virtual HRESULT QueryInterface(REFIID riid, void** ppObject) = 0;

    virtual const char* GetProjectName() const = 0;
    virtual bool SetProjectName(const char* szName) = 0;

    // Appends a new last child of hParent (0 = top level); 0 on failure.
    virtual TaskHandle NewTask(const char* szTitle, TaskHandle hParent) = 0;
    virtual TaskHandle GetFirstTask(TaskHandle hParent = 0) const = 0;
    virtual TaskHandle GetNextTask(TaskHandle hTask) const = 0;

    virtual const char* GetTaskTitle(TaskHandle hTask) const = 0;
    virtual const char* GetTaskComments(TaskHandle hTask) const = 0;
    virtual const char* GetTaskStatus(TaskHandle hTask) const = 0;
    virtual const char* GetTaskFileReferencePath(TaskHandle hTask) const = 0;
    virtual std::uint32_t GetTaskID(TaskHandle hTask) const = 0;
    virtual COLORREF GetTaskColor(TaskHandle hTask) const = 0;
    virtual int GetTaskPriority(TaskHandle hTask, BOOL bCalc) const = 0;
    virtual unsigned char GetTaskPercentDone(TaskHandle hTask, BOOL bCalc) const = 0;
    virtual double GetTaskTimeEstimate(TaskHandle hTask, int& nUnits, BOOL bCalc) const = 0;
    virtual double GetTaskTimeSpent(TaskHandle hTask, int& nUnits, BOOL bCalc) const = 0;
    virtual time32_t GetTaskLastModified(TaskHandle hTask) const = 0;
    // 0 = not done.
    virtual time32_t GetTaskDoneDate(TaskHandle hTask) const = 0;
    virtual time32_t GetTaskStartDate(TaskHandle hTask) const = 0;
    virtual int GetTaskPosition(TaskHandle hTask) const = 0;
    // Named attribute of a task; "TEXTWEBCOLOR" gives the colour as "#rrggbb" or "", and
    // "DEPENDS" the task it depends on as SetTaskDependency set it.
    virtual const char* GetTaskAttribute(TaskHandle hTask, const char* szAttrib) const = 0;

    virtual bool SetTaskComments(TaskHandle hTask, const char* szComments) = 0;
    virtual bool SetTaskAllocatedTo(TaskHandle hTask, const char* szAllocTo) = 0;
    virtual bool SetTaskAllocatedBy(TaskHandle hTask, const char* szAllocBy) = 0;
    virtual bool SetTaskCategory(TaskHandle hTask, const char* szCategory) = 0;
    virtual bool SetTaskStatus(TaskHandle hTask, const char* szStatus) = 0;
    virtual bool SetTaskFileReferencePath(TaskHandle hTask, const char* szFileRefPath) = 0;
    virtual bool SetTaskColor(TaskHandle hTask, COLORREF color) = 0;
    // An 8-bit priority; -1 means none.
    virtual bool SetTaskPriority(TaskHandle hTask, signed char nPriority) = 0;
    virtual bool SetTaskPercentDone(TaskHandle hTask, int nPercent) = 0;
    virtual bool SetTaskTimeEstimate(TaskHandle hTask, double dTime, int nUnits) = 0;
    virtual bool SetTaskTimeSpent(TaskHandle hTask, double dTime, int nUnits) = 0;
    virtual bool SetTaskLastModified(TaskHandle hTask, time32_t tLastMod) = 0;
    virtual bool SetTaskDoneDate(TaskHandle hTask, time32_t tDoneDate) = 0;
    virtual bool SetTaskDueDate(TaskHandle hTask, time32_t tDueDate) = 0;
    virtual bool SetTaskStartDate(TaskHandle hTask, time32_t tStartDate) = 0;
    virtual bool SetTaskPosition(TaskHandle hTask, int nPos) = 0;
    virtual bool SetTaskFlag(TaskHandle hTask, BOOL bFlag) = 0;
    virtual unsigned char IsTaskFlagged(TaskHandle hTask) const = 0;

    virtual const char* GetTaskCreatedBy(TaskHandle hTask) const = 0;
    virtual time32_t GetTaskCreationDate(TaskHandle hTask) const = 0;
    virtual bool SetTaskCreatedBy(TaskHandle hTask, const char* szCreatedBy) = 0;
    virtual bool SetTaskCreationDate(TaskHandle hTask, time32_t tCreationDate) = 0;

    virtual time32_t GetTaskDueDate(TaskHandle hTask, BOOL bCalc) const = 0;
    virtual int GetTaskRisk(TaskHandle hTask, BOOL bCalc) const = 0;
    virtual const char* GetTaskExternalID(TaskHandle hTask) const = 0;
    virtual bool SetTaskRisk(TaskHandle hTask, int nRisk) = 0;
    virtual bool SetTaskExternalID(TaskHandle hTask, const char* szID) = 0;

    virtual double GetTaskCost(TaskHandle hTask, BOOL bCalc) const = 0;
    virtual bool SetTaskCost(TaskHandle hTask, double dCost) = 0;
    virtual bool SetTaskDependency(TaskHandle hTask, const char* szDepends) = 0;

    virtual bool SetTaskRecurrence(TaskHandle hTask, int nRegularity, DWORD dwSpecific1, DWORD dwSpecific2,
                                   BOOL bRecalcFromDue) = 0;
    // Fills all four outputs.
    virtual bool GetTaskRecurrence(TaskHandle hTask, int& nRegularity, DWORD& dwSpecific1, DWORD& dwSpecific2,
                                   BOOL& bRecalcFromDue) const = 0;
    virtual bool SetTaskVersion(TaskHandle hTask, const char* szVersion) = 0;
    virtual const char* GetTaskVersion(TaskHandle hTask) const = 0;

protected:
    ~ITaskTree() = default;
};

// The host's first extended version: every operation above, and the promise that the setters
// of creation date, recurrence and version take effect. The importers that create tasks ask for it.
class ITaskTreeEx : public ITaskTree {
protected:
    ~ITaskTreeEx() = default;
};

// The second extended version adds the people a task is allocated to.
class ITaskTreeEx2 : public ITaskTreeEx {
public:
    // Number of allocated people; only the low 8 bits count.
    virtual unsigned char GetTaskAllocatedToCount(TaskHandle hTask) const = 0;
    // Appends one person to the task's allocated people.
    virtual bool AddTaskAllocatedTo(TaskHandle hTask, const char* szAllocTo) = 0;
    // The person at nIndex, counted from 0.
    virtual const char* GetTaskAllocatedTo(TaskHandle hTask, int nIndex) const = 0;

protected:
    ~ITaskTreeEx2() = default;
};
