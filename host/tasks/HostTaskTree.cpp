/*
 * Answers the task-tree calls of importers and exporters from task records addressed by handle, a
 * handle being one more than the index in the store. Tasks come in through AddTask, directly or by
 * way of NewTask, and are hung at the end of their parent's chain of children; GetFirstTask and
 * GetNextTask later walk these chains in that same order. The task setters and getters go through
 * Find, so an unknown handle makes a setter return false and a getter answer zero or an empty
 * text. NewTask and some text setters also tell the text observer, after the value is stored.
 */
#include "HostTaskTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Progress.h"

// Everything that can refuse the task is checked before the store changes, and the task is linked
// into the tree only after the last step that can throw. A caller that gets 0 or an exception
// therefore finds the tasks and their links as they were.
TaskHandle CHostTaskTree::AddTask(std::string_view sTitle, TaskHandle hParent, std::uint32_t nID)
{
    int nDepth = 1;
    if (hParent != 0) {
        const CHostTask* pParent = Find(hParent);
        // A parent at depth 1000 takes no children, so the deepest task stands at exactly
        // MAX_DEPTH.
        if (!pParent || pParent->nDepth >= MAX_DEPTH)
            return 0;
        nDepth = pParent->nDepth + 1;
    }
    if (nID == 0)
        nID = NextFreeID();
    // The id is still 0 here only when NextFreeID found none left. An id given by the caller is
    // refused when taken, never replaced by another.
    if (nID == 0 || IsIDInUse(nID))
        return 0;
    // Handles are 32 bits and 0 is taken for "none".
    if (m_tasks.size() >= std::numeric_limits<TaskHandle>::max())
        return 0;

    // Made in place; a task whose title or id cannot be stored is taken back.
    CHostTask& task = m_tasks.emplace_back();
    // The new task is already counted in the store at this point, so a failure must remove it
    // again, or a handle would lead to a task that no chain holds.
    try {
        task.sTitle = sTitle;
        // Last of the steps that can throw, so the handler never has to take an id out of the set
        // again.
        m_ids.Insert(nID);
    } catch (...) {
        m_tasks.pop_back();
        throw;
    }
    task.hParent = hParent;
    task.nDepth = nDepth;
    task.nID = nID;
    m_nMaxID = std::max(m_nMaxID, nID);
    // The size after the append is the handle: the third task lies at index 2 and gets handle 3.
    auto hTask = static_cast<TaskHandle>(m_tasks.size());

    // References to the two ends of the chain the task joins, either the parent's children or the
    // top-level tasks, so one piece of code links both cases. They stay valid because tasks do not
    // move in the store.
    TaskHandle& hFirst = hParent ? Find(hParent)->hFirstChild : m_hFirstTop;
    TaskHandle& hLast = hParent ? Find(hParent)->hLastChild : m_hLastTop;
    // With siblings present the former last one points to the new task; in an empty chain the new
    // task is also the first. The end is moved only afterwards, as the old end is needed here.
    if (hLast)
        Find(hLast)->hNextSibling = hTask;
    else
        hFirst = hTask;
    hLast = hTask;
    return hTask;
}

// Handles start again at 1 afterwards, so one kept from before may name a different task. The text
// observer stays installed.
void CHostTaskTree::Clear()
{
    m_sProjectName.clear();
    m_tasks.clear();
    m_hFirstTop = m_hLastTop = 0;
    m_ids.clear();
    m_nMaxID = 0;
    m_sAttribute.clear();
}

// Normally one more than the highest id, leaving gaps alone: after 3 and 7 comes 8. Gaps are used
// only once the highest 32-bit value is taken.
std::uint32_t CHostTaskTree::NextFreeID() const
{
    if (m_ids.empty())
        return 1;
    if (m_nMaxID < std::numeric_limits<std::uint32_t>::max())
        return m_nMaxID + 1;
    // The top id is taken: the lowest gap will do.
    std::vector<std::uint32_t> ids = m_ids.Ids();
    // The search needs ascending order without duplicates; AddTask keeps the ids distinct and
    // never stores 0. With 1, 2, 4 and 4294967295 in use, the candidate has reached 3 when 4 comes
    // up, so 3 is returned.
    std::sort(ids.begin(), ids.end());
    std::uint32_t nCandidate = 1;
    for (std::uint32_t nUsed : ids) {
        if (nUsed != nCandidate)
            return nCandidate;
        ++nCandidate;
    }
    // Reached only when the ids run from 1 to the maximum without a gap; AddTask takes the 0 as a
    // refusal.
    return 0;
}

std::string CHostTaskTree::FormatWebColor(COLORREF color)
{
    // Exactly the "#", six digits and the closing null; the masks keep each part to two digits.
    // The value 0x00FF8000 has red 00, green 80 and blue ff, and gives "#0080ff".
    char sz[8];
    std::snprintf(sz, sizeof sz, "#%02x%02x%02x", static_cast<unsigned>(color & 0xFF),
                  static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
    return sz;
}

// The field is chosen by a pointer to member, so the text setters share one lookup and one rule
// for null, which stores an empty text. The observer is not told here; callers that need it do so
// themselves.
bool CHostTaskTree::SetText(TaskHandle hTask, CTaskText CHostTask::*pField, const char* szText)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->*pField = szText ? std::string_view(szText) : std::string_view();
    return true;
}

const char* CHostTaskTree::Text(TaskHandle hTask, CTaskText CHostTask::*pField) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? (pTask->*pField).c_str() : "";
}

// Only the two extended interfaces are answered. No reference is counted for the pointer handed
// out, so it is good only as long as the host keeps the tree.
HRESULT CHostTaskTree::QueryInterface(REFIID riid, void** ppObject)
{
    if (!ppObject)
        return E_POINTER;
    *ppObject = nullptr;
    if (riid == IID_ITaskTreeEx) {
        *ppObject = static_cast<ITaskTreeEx*>(this);
        return S_OK;
    }
    if (riid == IID_ITaskTreeEx2) {
        *ppObject = static_cast<ITaskTreeEx2*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

const char* CHostTaskTree::GetProjectName() const { return m_sProjectName.c_str(); }

// A null name must be turned into an empty one, as a std::string cannot be assigned from a null
// pointer.
bool CHostTaskTree::SetProjectName(const char* szName)
{
    m_sProjectName = szName ? szName : "";
    return true;
}

// The id is left to AddTask, which picks the next free one. Progress and observer hear of the task
// only once it is linked, so the observer can already look it up; a refused task is not reported.
TaskHandle CHostTaskTree::NewTask(const char* szTitle, TaskHandle hParent)
{
    TaskHandle hTask = AddTask(szTitle ? std::string_view(szTitle) : std::string_view(), hParent);
    if (hTask) {
        ProgressTaskRead();
        TextSet(hTask, "title");
    }
    return hTask;
}

// The answer is 0 both for a task without children and for an unknown parent, so a walk simply
// ends there.
TaskHandle CHostTaskTree::GetFirstTask(TaskHandle hParent) const
{
    if (hParent == 0)
        return m_hFirstTop;
    const CHostTask* pParent = Find(hParent);
    return pParent ? pParent->hFirstChild : 0;
}

TaskHandle CHostTaskTree::GetNextTask(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->hNextSibling : 0;
}

// Reading a title here counts as a visit. Host code that wants the title without moving the
// progress can take it from the task that Find returns.
const char* CHostTaskTree::GetTaskTitle(TaskHandle hTask) const
{
    // Every exporter reads the title of each task it writes: the progress of an export.
    ProgressTaskVisited(hTask);
    return Text(hTask, &CHostTask::sTitle);
}
const char* CHostTaskTree::GetTaskComments(TaskHandle hTask) const { return Text(hTask, &CHostTask::sComments); }
const char* CHostTaskTree::GetTaskStatus(TaskHandle hTask) const { return Text(hTask, &CHostTask::sStatus); }
const char* CHostTaskTree::GetTaskFileReferencePath(TaskHandle hTask) const
{
    return Text(hTask, &CHostTask::sFileReference);
}

// The answer 0 is unambiguous, since AddTask never gives a task the id 0.
std::uint32_t CHostTaskTree::GetTaskID(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->nID : 0;
}

// Black and no colour both read as 0 here. The "TEXTWEBCOLOR" attribute tells them apart:
// "#000000" against an empty text.
COLORREF CHostTaskTree::GetTaskColor(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask && pTask->color ? *pTask->color : 0;
}

int CHostTaskTree::GetTaskPriority(TaskHandle hTask, BOOL /*bCalc*/) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->nPriority : 0;
}

// The narrowing loses nothing because SetTaskPercentDone keeps the value within 0 to 100. Code
// that writes the field directly must keep that range: 300 would come out as 44.
unsigned char CHostTaskTree::GetTaskPercentDone(TaskHandle hTask, BOOL /*bCalc*/) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? static_cast<unsigned char>(pTask->nPercentDone) : 0;
}

// The unit is written for an unknown handle too, so the caller's variable is never left unset.
double CHostTaskTree::GetTaskTimeEstimate(TaskHandle hTask, int& nUnits, BOOL /*bCalc*/) const
{
    const CHostTask* pTask = Find(hTask);
    nUnits = pTask ? pTask->nTimeEstimateUnits : 0;
    return pTask ? pTask->dTimeEstimate : 0;
}

double CHostTaskTree::GetTaskTimeSpent(TaskHandle hTask, int& nUnits, BOOL /*bCalc*/) const
{
    const CHostTask* pTask = Find(hTask);
    nUnits = pTask ? pTask->nTimeSpentUnits : 0;
    return pTask ? pTask->dTimeSpent : 0;
}

time32_t CHostTaskTree::GetTaskLastModified(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->tLastModified : 0;
}

time32_t CHostTaskTree::GetTaskDoneDate(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->tDoneDate : 0;
}

time32_t CHostTaskTree::GetTaskStartDate(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->tStartDate : 0;
}

int CHostTaskTree::GetTaskPosition(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->nPosition : 0;
}

// Names are compared with their case. The two special names are tested before the stored
// attributes, so an attribute stored under one of them is not reached here.
const char* CHostTaskTree::GetTaskAttribute(TaskHandle hTask, const char* szAttrib) const
{
    const CHostTask* pTask = Find(hTask);
    if (!pTask || !szAttrib)
        return "";
    std::string_view sKey = szAttrib;
    if (sKey == ATTRIB_TEXTWEBCOLOR) {
        // All tasks share this one buffer: the text for one task must be copied before the colour
        // text of another is asked for.
        m_sAttribute = pTask->color ? FormatWebColor(*pTask->color) : std::string();
        return m_sAttribute.c_str();
    }
    if (sKey == ATTRIB_DEPENDS)
        return pTask->sDependency.c_str();
    const char* szValue = pTask->attributes.Find(sKey);
    return szValue ? szValue : "";
}

bool CHostTaskTree::SetTaskComments(TaskHandle hTask, const char* szComments)
{
    const bool bSet = SetText(hTask, &CHostTask::sComments, szComments);
    TextSet(hTask, "comments");
    return bSet;
}

bool CHostTaskTree::SetTaskAllocatedTo(TaskHandle hTask, const char* szAllocTo)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    // The whole list becomes this one person; an empty name clears it.
    pTask->allocatedTo.clear();
    if (szAllocTo && *szAllocTo)
        pTask->allocatedTo.push_back(szAllocTo);
    TextSet(hTask, "allocatedTo");
    return true;
}

bool CHostTaskTree::SetTaskAllocatedBy(TaskHandle hTask, const char* szAllocBy)
{
    const bool bSet = SetText(hTask, &CHostTask::sAllocatedBy, szAllocBy);
    TextSet(hTask, "allocatedBy");
    return bSet;
}

bool CHostTaskTree::SetTaskCategory(TaskHandle hTask, const char* szCategory)
{
    const bool bSet = SetText(hTask, &CHostTask::sCategory, szCategory);
    TextSet(hTask, "category");
    return bSet;
}

bool CHostTaskTree::SetTaskStatus(TaskHandle hTask, const char* szStatus)
{
    return SetText(hTask, &CHostTask::sStatus, szStatus);
}

bool CHostTaskTree::SetTaskFileReferencePath(TaskHandle hTask, const char* szFileRefPath)
{
    return SetText(hTask, &CHostTask::sFileReference, szFileRefPath);
}

// A value such as 0xFFFFFFFF takes the colour away and still counts as success; 0x000000FF is
// stored as pure red.
bool CHostTaskTree::SetTaskColor(TaskHandle hTask, COLORREF color)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    // A value with the high byte set is no RGB colour (the platform's "none" and "default").
    if (color & 0xFF000000u)
        pTask->color.reset();
    else
        pTask->color = color;
    return true;
}

// Widened with its sign, so -2 stays -2; no range is enforced.
bool CHostTaskTree::SetTaskPriority(TaskHandle hTask, signed char nPriority)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->nPriority = nPriority;
    return true;
}

// Out-of-range numbers are pulled to the nearer end and accepted: -5 is stored as 0 and 150 as
// 100.
bool CHostTaskTree::SetTaskPercentDone(TaskHandle hTask, int nPercent)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    // Files carry any number here; a percentage outside 0 to 100 means nothing.
    pTask->nPercentDone = nPercent < 0 ? 0 : nPercent > 100 ? 100 : nPercent;
    return true;
}

// A refused time leaves both the old number and its unit in place, so the two always belong
// together. Negative times are accepted.
bool CHostTaskTree::SetTaskTimeEstimate(TaskHandle hTask, double dTime, int nUnits)
{
    CHostTask* pTask = Find(hTask);
    // Infinity and NaN have no place in a task list file.
    if (!pTask || !std::isfinite(dTime))
        return false;
    pTask->dTimeEstimate = dTime;
    pTask->nTimeEstimateUnits = nUnits;
    return true;
}

bool CHostTaskTree::SetTaskTimeSpent(TaskHandle hTask, double dTime, int nUnits)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask || !std::isfinite(dTime))
        return false;
    pTask->dTimeSpent = dTime;
    pTask->nTimeSpentUnits = nUnits;
    return true;
}

// No other setter touches this date; whoever changes a task has to set it.
bool CHostTaskTree::SetTaskLastModified(TaskHandle hTask, time32_t tLastMod)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->tLastModified = tLastMod;
    return true;
}

// The percentage done is left alone: a done date does not make a task 100 percent.
bool CHostTaskTree::SetTaskDoneDate(TaskHandle hTask, time32_t tDoneDate)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->tDoneDate = tDoneDate;
    return true;
}

bool CHostTaskTree::SetTaskDueDate(TaskHandle hTask, time32_t tDueDate)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->tDueDate = tDueDate;
    return true;
}

bool CHostTaskTree::SetTaskStartDate(TaskHandle hTask, time32_t tStartDate)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->tStartDate = tStartDate;
    return true;
}

// Only the number is stored. The order in which GetNextTask walks the siblings does not change.
bool CHostTaskTree::SetTaskPosition(TaskHandle hTask, int nPos)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->nPosition = nPos;
    return true;
}

// A BOOL can hold any integer, so every value but 0 counts as set, and IsTaskFlagged then answers
// 1.
bool CHostTaskTree::SetTaskFlag(TaskHandle hTask, BOOL bFlag)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->bFlagged = bFlag != FALSE;
    return true;
}

unsigned char CHostTaskTree::IsTaskFlagged(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask && pTask->bFlagged ? 1 : 0;
}

const char* CHostTaskTree::GetTaskCreatedBy(TaskHandle hTask) const { return Text(hTask, &CHostTask::sCreatedBy); }

time32_t CHostTaskTree::GetTaskCreationDate(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->tCreationDate : 0;
}

bool CHostTaskTree::SetTaskCreatedBy(TaskHandle hTask, const char* szCreatedBy)
{
    return SetText(hTask, &CHostTask::sCreatedBy, szCreatedBy);
}

bool CHostTaskTree::SetTaskCreationDate(TaskHandle hTask, time32_t tCreationDate)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->tCreationDate = tCreationDate;
    return true;
}

time32_t CHostTaskTree::GetTaskDueDate(TaskHandle hTask, BOOL /*bCalc*/) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->tDueDate : 0;
}

int CHostTaskTree::GetTaskRisk(TaskHandle hTask, BOOL /*bCalc*/) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->nRisk : 0;
}

const char* CHostTaskTree::GetTaskExternalID(TaskHandle hTask) const
{
    return Text(hTask, &CHostTask::sExternalID);
}

bool CHostTaskTree::SetTaskRisk(TaskHandle hTask, int nRisk)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->nRisk = nRisk;
    return true;
}

bool CHostTaskTree::SetTaskExternalID(TaskHandle hTask, const char* szID)
{
    const bool bSet = SetText(hTask, &CHostTask::sExternalID, szID);
    TextSet(hTask, "externalId");
    return bSet;
}

double CHostTaskTree::GetTaskCost(TaskHandle hTask, BOOL /*bCalc*/) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? pTask->dCost : 0;
}

// Like the times, an infinite or NaN cost is refused and the old one kept.
bool CHostTaskTree::SetTaskCost(TaskHandle hTask, double dCost)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask || !std::isfinite(dCost))
        return false;
    pTask->dCost = dCost;
    return true;
}

// Read back through GetTaskAttribute under the name "DEPENDS".
bool CHostTaskTree::SetTaskDependency(TaskHandle hTask, const char* szDepends)
{
    return SetText(hTask, &CHostTask::sDependency, szDepends);
}

bool CHostTaskTree::SetTaskRecurrence(TaskHandle hTask, int nRegularity, DWORD dwSpecific1, DWORD dwSpecific2,
                                      BOOL bRecalcFromDue)
{
    CHostTask* pTask = Find(hTask);
    if (!pTask)
        return false;
    pTask->nRegularity = nRegularity;
    pTask->dwSpecific1 = dwSpecific1;
    pTask->dwSpecific2 = dwSpecific2;
    pTask->bRecalcFromDue = bRecalcFromDue != FALSE;
    return true;
}

// The outputs are zeroed for an unknown handle; only the return value tells that from a task whose
// recurrence is all zeros.
bool CHostTaskTree::GetTaskRecurrence(TaskHandle hTask, int& nRegularity, DWORD& dwSpecific1, DWORD& dwSpecific2,
                                      BOOL& bRecalcFromDue) const
{
    const CHostTask* pTask = Find(hTask);
    nRegularity = pTask ? pTask->nRegularity : 0;
    dwSpecific1 = pTask ? pTask->dwSpecific1 : 0;
    dwSpecific2 = pTask ? pTask->dwSpecific2 : 0;
    bRecalcFromDue = pTask && pTask->bRecalcFromDue ? TRUE : FALSE;
    return pTask != nullptr;
}

bool CHostTaskTree::SetTaskVersion(TaskHandle hTask, const char* szVersion)
{
    return SetText(hTask, &CHostTask::sVersion, szVersion);
}

const char* CHostTaskTree::GetTaskVersion(TaskHandle hTask) const { return Text(hTask, &CHostTask::sVersion); }

// The cast is exact as long as the list holds at most MAX_ALLOCATED_TO people; code that fills the
// list through Find must keep to that limit as well.
unsigned char CHostTaskTree::GetTaskAllocatedToCount(TaskHandle hTask) const
{
    const CHostTask* pTask = Find(hTask);
    return pTask ? static_cast<unsigned char>(pTask->allocatedTo.size()) : 0;
}

// Appends to the list, where SetTaskAllocatedTo replaces it. A null name is passed on as an empty
// one rather than skipped, and a name already in the list is not looked for.
bool CHostTaskTree::AddTaskAllocatedTo(TaskHandle hTask, const char* szAllocTo)
{
    CHostTask* pTask = Find(hTask);
    // The count the plug-ins read is 8 bits wide: a 256th person would hide all the others.
    if (!pTask || pTask->allocatedTo.size() >= MAX_ALLOCATED_TO)
        return false;
    pTask->allocatedTo.push_back(szAllocTo ? std::string_view(szAllocTo) : std::string_view());
    return true;
}

const char* CHostTaskTree::GetTaskAllocatedTo(TaskHandle hTask, int nIndex) const
{
    const CHostTask* pTask = Find(hTask);
    // Valid indexes run from 0 to the count less one. The sign is tested before the cast, as a
    // negative number would turn into a huge unsigned one.
    if (!pTask || nIndex < 0 || static_cast<std::size_t>(nIndex) >= pTask->allocatedTo.size())
        return "";
    // The caller gets a plain C string without a length, so this relies on the stored names ending
    // in a null.
    return pTask->allocatedTo[static_cast<std::size_t>(nIndex)].data();
}
