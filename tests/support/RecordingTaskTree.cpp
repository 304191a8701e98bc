/*
 * Keeps tasks in memory and turns calls on the host interface into text lines that a test can
 * compare. Add builds nodes without logging; NewTask goes through Add and then logs the handle.
 * The interface methods look tasks up with Find and answer unknown handles with defaults or false,
 * while Task throws. Getters read first and pass their line to RecordGet, which drops it unless
 * getter logging is on; task setters pass theirs to Record before the lookup, so refused calls
 * appear in the log too.
 */
#include "RecordingTaskTree.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace {
// Widening to long long lets one helper print handles, colors, dates and flags; an unsigned char
// of 65 comes out as 65, not as the letter A.
std::string Int(long long n) { return std::to_string(n); }
using UChar = unsigned char;
}  // namespace

// The level limits only what QueryInterface hands out; methods such as AddTaskAllocatedTo still
// work at level 0 when called on the object itself.
CRecordingTaskTree::CRecordingTaskTree(int nInterfaceLevel) : m_nLevel(nInterfaceLevel) {}

// Keeps null apart from empty text: null gives the bare word null, an empty string gives two
// quotes. Line breaks inside a text are escaped, so an entry stays on one line of LogText.
std::string CRecordingTaskTree::Quote(const char* sz)
{
    if (!sz)
        return "null";
    std::string s = "\"";
    // Read as unsigned because a signed char would make UTF-8 bytes from 0x80 up negative; they
    // would then pass the test for values below 0x20 and be escaped.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(sz); *p; ++p) {
        switch (*p) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\n':
            s += "\\n";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            if (*p < 0x20 || *p == 0x7F) {
                // Large enough for the four characters of an escape and the terminator: byte 0x1B
                // becomes \x1B.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", *p);
                s += buf;
            } else {
                // Bytes from 0x80 up also land here, so UTF-8 text stays readable in the log.
                s += static_cast<char>(*p);
            }
        }
    }
    return s + "\"";
}

std::string CRecordingTaskTree::Num(double d)
{
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 0.1 gives 0.1 and 3.0 gives 3. It adds no terminator, so the string is
    // built from the range up to res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

// Appends a task after the last child of hParent, or after the last top-level task when hParent is
// 0. These calls do not count towards the FailNewTaskAfter limit.
TaskHandle CRecordingTaskTree::Add(const std::string& sTitle, TaskHandle hParent)
{
    // Handles count up from 1 and are not reused, which leaves 0 free to mean "no task" and "top
    // level".
    TaskHandle h = m_hNext++;
    // A std::map keeps its elements in place on insertion, so references obtained from Task stay
    // valid while more tasks are added.
    RecordedTask& t = m_tasks[h];
    t.hTask = h;
    t.hParent = hParent;
    t.id = h;
    t.title = sTitle;
    m_order.push_back(h);
    // Task throws for an unknown parent, so hParent must be 0 or an existing handle; NewTask
    // checks that before it calls Add.
    std::vector<TaskHandle>& sibs = hParent ? Task(hParent).children : m_topLevel;
    // Must run before the push_back, while back() is still the previous sibling: adding 3 after 1
    // and 2 sets m_next[2] to 3. The last sibling has no entry, which GetNextTask answers with 0.
    if (!sibs.empty())
        m_next[sibs.back()] = h;
    sibs.push_back(h);
    return h;
}

// For test code, where a wrong handle should stop the test at once instead of yielding default
// values.
RecordedTask& CRecordingTaskTree::Task(TaskHandle hTask)
{
    RecordedTask* p = Find(hTask);
    if (!p)
        throw std::out_of_range("no task " + Int(hTask));
    return *p;
}

const RecordedTask& CRecordingTaskTree::Task(TaskHandle hTask) const
{
    // Shares the lookup and the exception with the other overload, which changes nothing in the
    // tree itself.
    return const_cast<CRecordingTaskTree*>(this)->Task(hTask);
}

RecordedTask* CRecordingTaskTree::Find(TaskHandle hTask)
{
    // find is used because operator[] would create an empty task for an unknown handle. Handle 0
    // is never in the map, so it gives null as well.
    auto it = m_tasks.find(hTask);
    return it == m_tasks.end() ? nullptr : &it->second;
}

const RecordedTask* CRecordingTaskTree::Find(TaskHandle hTask) const
{
    auto it = m_tasks.find(hTask);
    return it == m_tasks.end() ? nullptr : &it->second;
}

// Ends every entry with a line break, the last one included; an empty log gives an empty string.
std::string CRecordingTaskTree::LogText() const
{
    std::string s;
    for (const auto& line : m_log)
        s += line + "\n";
    return s;
}

void CRecordingTaskTree::Record(std::string sLine) const { m_log.push_back(std::move(sLine)); }

// Callers have already built the line when the flag is tested, so switching it changes the log but
// not what a getter returns.
void CRecordingTaskTree::RecordGet(const std::string& sLine) const
{
    if (m_bLogGetters)
        m_log.push_back(sLine);
}

// The pointer leads into the stored string, so it holds only until that field is changed or the
// tree is destroyed.
const char* CRecordingTaskTree::Text(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// Grants an interface when the level reaches it: at level 1 ITaskTreeEx is handed out and
// ITaskTreeEx2 is refused with E_NOINTERFACE. No reference is counted here, so the tree's owner
// must keep it alive while the pointer is in use.
HRESULT CRecordingTaskTree::QueryInterface(REFIID riid, void** ppObject)
{
    // This refusal returns before anything is logged; the other outcomes leave a line even when
    // getter logging is off.
    if (!ppObject)
        return E_POINTER;
    *ppObject = nullptr;
    // Any other identifier keeps this name and is refused at every level.
    std::string sName = "unknown";
    if (IsEqualGUID(riid, IID_ITaskTreeEx)) {
        sName = "IID_ITaskTreeEx";
        // The cast matters because the caller turns the void pointer back into this very interface
        // type, so it must hold the address of that base.
        if (m_nLevel >= 1)
            *ppObject = static_cast<ITaskTreeEx*>(this);
    } else if (IsEqualGUID(riid, IID_ITaskTreeEx2)) {
        sName = "IID_ITaskTreeEx2";
        if (m_nLevel >= 2)
            *ppObject = static_cast<ITaskTreeEx2*>(this);
    }
    Record("QueryInterface(" + sName + ") -> " + (*ppObject ? "ok" : "none"));
    return *ppObject ? S_OK : E_NOINTERFACE;
}

const char* CRecordingTaskTree::GetProjectName() const
{
    RecordGet("GetProjectName()");
    return m_sProjectName.c_str();
}

bool CRecordingTaskTree::SetProjectName(const char* szName)
{
    Record("SetProjectName(" + Quote(szName) + ")");
    // Null is stored as an empty name, though the log line above still shows null.
    m_sProjectName = szName ? szName : "";
    return true;
}

TaskHandle CRecordingTaskTree::NewTask(const char* szTitle, TaskHandle hParent)
{
    TaskHandle h = 0;
    // With a limit of 2, the first two tasks are created and the third call returns 0; a limit of
    // 0 refuses the first. The parent test turns an unknown handle into a 0 result instead of an
    // exception from Add.
    if ((m_nFailAfter < 0 || m_nCreated < m_nFailAfter) && (hParent == 0 || Find(hParent))) {
        h = Add(szTitle ? szTitle : "", hParent);
        // Only successes count, so a call refused for its parent does not use up the limit.
        ++m_nCreated;
    }
    // Logged last because the line carries the new handle; a refused call shows 0.
    Record("NewTask(" + Quote(szTitle) + ", " + Int(hParent) + ") -> " + Int(h));
    return h;
}

// Starts a walk that GetNextTask continues until it returns 0. An unknown parent and one without
// children both give 0.
TaskHandle CRecordingTaskTree::GetFirstTask(TaskHandle hParent) const
{
    TaskHandle h = 0;
    if (!hParent) {
        h = m_topLevel.empty() ? 0 : m_topLevel.front();
    } else if (const RecordedTask* p = Find(hParent)) {
        h = p->children.empty() ? 0 : p->children.front();
    }
    RecordGet("GetFirstTask(" + Int(hParent) + ") -> " + Int(h));
    return h;
}

// Follows the order in which siblings were added; SetTaskPosition only stores a number and does
// not move a task in this order.
TaskHandle CRecordingTaskTree::GetNextTask(TaskHandle hTask) const
{
    auto it = m_next.find(hTask);
    TaskHandle h = it == m_next.end() ? 0 : it->second;
    RecordGet("GetNextTask(" + Int(hTask) + ") -> " + Int(h));
    return h;
}

// Getters: the value of one field, 0 or null for an unknown handle.
#define REC_GET_TEXT(Fn, field)                                                                                   \
    const char* CRecordingTaskTree::Fn(TaskHandle hTask) const                                                    \
    {                                                                                                             \
        const RecordedTask* p = Find(hTask);                                                                      \
        const char* sz = p ? Text(p->field) : nullptr;                                                            \
        RecordGet(#Fn "(" + Int(hTask) + ") -> " + Quote(sz));                                                    \
        return sz;                                                                                                \
    }
// Null can mean an unknown handle or a field set to nullopt, and the log shows both as null. Text
// fields start out as empty strings, so an untouched task answers with empty text.
REC_GET_TEXT(GetTaskTitle, title)
REC_GET_TEXT(GetTaskComments, comments)
REC_GET_TEXT(GetTaskStatus, status)
REC_GET_TEXT(GetTaskFileReferencePath, fileRef)
REC_GET_TEXT(GetTaskCreatedBy, createdBy)
REC_GET_TEXT(GetTaskExternalID, externalId)
REC_GET_TEXT(GetTaskVersion, version)
#undef REC_GET_TEXT

#define REC_GET_NUM(Type, Fn, field)                                                                              \
    Type CRecordingTaskTree::Fn(TaskHandle hTask) const                                                           \
    {                                                                                                             \
        const RecordedTask* p = Find(hTask);                                                                      \
        Type v = p ? static_cast<Type>(p->field) : Type{};                                                        \
        RecordGet(#Fn "(" + Int(hTask) + ") -> " + Int(v));                                                       \
        return v;                                                                                                 \
    }
REC_GET_NUM(std::uint32_t, GetTaskID, id)
REC_GET_NUM(COLORREF, GetTaskColor, color)
REC_GET_NUM(time32_t, GetTaskLastModified, lastModified)
REC_GET_NUM(time32_t, GetTaskDoneDate, doneDate)
REC_GET_NUM(time32_t, GetTaskStartDate, startDate)
REC_GET_NUM(int, GetTaskPosition, position)
REC_GET_NUM(time32_t, GetTaskCreationDate, creationDate)
REC_GET_NUM(UChar, IsTaskFlagged, flag)
REC_GET_NUM(UChar, GetTaskAllocatedToCount, allocatedTo.size())
#undef REC_GET_NUM

#define REC_GET_CALC(Type, Fn, field)                                                                             \
    Type CRecordingTaskTree::Fn(TaskHandle hTask, BOOL bCalc) const                                               \
    {                                                                                                             \
        const RecordedTask* p = Find(hTask);                                                                      \
        Type v = p ? static_cast<Type>(p->field) : Type{};                                                        \
        RecordGet(#Fn "(" + Int(hTask) + ", " + Int(bCalc) + ") -> " + Num(double(v)));                           \
        return v;                                                                                                 \
    }
REC_GET_CALC(int, GetTaskPriority, priority)
REC_GET_CALC(UChar, GetTaskPercentDone, percentDone)
REC_GET_CALC(time32_t, GetTaskDueDate, dueDate)
REC_GET_CALC(int, GetTaskRisk, risk)
REC_GET_CALC(double, GetTaskCost, cost)
#undef REC_GET_CALC

double CRecordingTaskTree::GetTaskTimeEstimate(TaskHandle hTask, int& nUnits, BOOL bCalc) const
{
    const RecordedTask* p = Find(hTask);
    // Written for an unknown handle too, so the caller's variable is set in either case. The units
    // are not part of the log line.
    nUnits = p ? p->timeEstimateUnits : 0;
    double d = p ? p->timeEstimate : 0;
    // bCalc is only logged: the stored value comes back either way, as in the other getters that
    // take it.
    RecordGet("GetTaskTimeEstimate(" + Int(hTask) + ", " + Int(bCalc) + ") -> " + Num(d));
    return d;
}

double CRecordingTaskTree::GetTaskTimeSpent(TaskHandle hTask, int& nUnits, BOOL bCalc) const
{
    const RecordedTask* p = Find(hTask);
    // The same contract as for the estimate, on a separate pair of fields: 0 units and 0 time for
    // an unknown handle.
    nUnits = p ? p->timeSpentUnits : 0;
    double d = p ? p->timeSpent : 0;
    RecordGet("GetTaskTimeSpent(" + Int(hTask) + ", " + Int(bCalc) + ") -> " + Num(d));
    return d;
}

const char* CRecordingTaskTree::GetTaskAttribute(TaskHandle hTask, const char* szAttrib) const
{
    // An unknown task, a null name or a missing attribute gives empty text, not null as in
    // GetTaskAllocatedTo.
    const char* sz = "";
    // A null name must not reach find, since the map's std::string key cannot be built from a null
    // pointer.
    if (const RecordedTask* p = Find(hTask); p && szAttrib) {
        auto it = p->attributes.find(szAttrib);
        if (it != p->attributes.end())
            sz = it->second.c_str();
    }
    RecordGet("GetTaskAttribute(" + Int(hTask) + ", " + Quote(szAttrib) + ") -> " + Quote(sz));
    return sz;
}

const char* CRecordingTaskTree::GetTaskAllocatedTo(TaskHandle hTask, int nIndex) const
{
    const char* sz = nullptr;
    // The size is cast to int to keep the comparison signed. With two names stored, indexes 0 and
    // 1 are answered and 2 gives null.
    if (const RecordedTask* p = Find(hTask); p && nIndex >= 0 && nIndex < int(p->allocatedTo.size()))
        sz = p->allocatedTo[nIndex].c_str();
    RecordGet("GetTaskAllocatedTo(" + Int(hTask) + ", " + Int(nIndex) + ") -> " + Quote(sz));
    return sz;
}

bool CRecordingTaskTree::GetTaskRecurrence(TaskHandle hTask, int& nRegularity, DWORD& dwSpecific1,
                                           DWORD& dwSpecific2, BOOL& bRecalcFromDue) const
{
    const RecordedTask* p = Find(hTask);
    // Stands in for an unknown task, so the four output values are still written, with the
    // defaults of RecordedTask.
    RecordedTask none;
    if (!p)
        p = &none;
    nRegularity = p->nRegularity;
    dwSpecific1 = p->dwSpecific1;
    dwSpecific2 = p->dwSpecific2;
    bRecalcFromDue = p->bRecalcFromDue;
    RecordGet("GetTaskRecurrence(" + Int(hTask) + ") -> " + Int(nRegularity) + ", " + Int(dwSpecific1) + ", " +
              Int(dwSpecific2) + ", " + Int(bRecalcFromDue));
    // Looked up again because p may point to none by now. True means the task exists, even when no
    // recurrence was ever set on it.
    return Find(hTask) != nullptr;
}

// Setters: log the call, then store the value on a known task.
#define REC_SET_TEXT(Fn, assign)                                                                                  \
    bool CRecordingTaskTree::Fn(TaskHandle hTask, const char* sz)                                                 \
    {                                                                                                             \
        Record(#Fn "(" + Int(hTask) + ", " + Quote(sz) + ")");                                                    \
        RecordedTask* p = Find(hTask);                                                                            \
        if (!p)                                                                                                   \
            return false;                                                                                         \
        std::string s = sz ? sz : "";                                                                             \
        assign;                                                                                                   \
        return true;                                                                                              \
    }
// The second argument is pasted in where p and s exist, so it decides how the text is stored.
// SetTaskAllocatedTo replaces the whole list and AddTaskAllocatedTo appends: setting A and then
// adding B leaves A, B. Null is logged as null but stored as empty text, so setting the allocation
// to null leaves one empty name in the list.
REC_SET_TEXT(SetTaskComments, p->comments = s)
REC_SET_TEXT(SetTaskAllocatedTo, p->allocatedTo = {s})
REC_SET_TEXT(SetTaskAllocatedBy, p->allocatedBy = s)
REC_SET_TEXT(SetTaskCategory, p->category = s)
REC_SET_TEXT(SetTaskStatus, p->status = s)
REC_SET_TEXT(SetTaskFileReferencePath, p->fileRef = s)
REC_SET_TEXT(SetTaskCreatedBy, p->createdBy = s)
REC_SET_TEXT(SetTaskExternalID, p->externalId = s)
REC_SET_TEXT(SetTaskDependency, p->dependency = s)
REC_SET_TEXT(SetTaskVersion, p->version = s)
REC_SET_TEXT(AddTaskAllocatedTo, p->allocatedTo.push_back(s))
#undef REC_SET_TEXT

#define REC_SET_NUM(Fn, Type, field, show)                                                                        \
    bool CRecordingTaskTree::Fn(TaskHandle hTask, Type v)                                                         \
    {                                                                                                             \
        Record(#Fn "(" + Int(hTask) + ", " + show(v) + ")");                                                      \
        RecordedTask* p = Find(hTask);                                                                            \
        if (!p)                                                                                                   \
            return false;                                                                                         \
        p->field = v;                                                                                             \
        return true;                                                                                              \
    }
REC_SET_NUM(SetTaskColor, COLORREF, color, Int)
REC_SET_NUM(SetTaskPriority, signed char, priority, Int)
REC_SET_NUM(SetTaskPercentDone, int, percentDone, Int)
REC_SET_NUM(SetTaskLastModified, time32_t, lastModified, Int)
REC_SET_NUM(SetTaskDoneDate, time32_t, doneDate, Int)
REC_SET_NUM(SetTaskDueDate, time32_t, dueDate, Int)
REC_SET_NUM(SetTaskStartDate, time32_t, startDate, Int)
REC_SET_NUM(SetTaskPosition, int, position, Int)
REC_SET_NUM(SetTaskFlag, BOOL, flag, Int)
REC_SET_NUM(SetTaskCreationDate, time32_t, creationDate, Int)
REC_SET_NUM(SetTaskRisk, int, risk, Int)
REC_SET_NUM(SetTaskCost, double, cost, Num)
#undef REC_SET_NUM

bool CRecordingTaskTree::SetTaskTimeEstimate(TaskHandle hTask, double dTime, int nUnits)
{
    // A call on an unknown handle leaves the same line as a successful one; only the false result
    // tells them apart.
    Record("SetTaskTimeEstimate(" + Int(hTask) + ", " + Num(dTime) + ", " + Int(nUnits) + ")");
    RecordedTask* p = Find(hTask);
    if (!p)
        return false;
    // Time and units are kept as given, with no conversion, and GetTaskTimeEstimate returns the
    // same pair.
    p->timeEstimate = dTime;
    p->timeEstimateUnits = nUnits;
    return true;
}

bool CRecordingTaskTree::SetTaskTimeSpent(TaskHandle hTask, double dTime, int nUnits)
{
    Record("SetTaskTimeSpent(" + Int(hTask) + ", " + Num(dTime) + ", " + Int(nUnits) + ")");
    RecordedTask* p = Find(hTask);
    if (!p)
        return false;
    p->timeSpent = dTime;
    p->timeSpentUnits = nUnits;
    return true;
}

// Takes the four values as they come, without checking ranges or whether they fit together;
// GetTaskRecurrence hands them back unchanged.
bool CRecordingTaskTree::SetTaskRecurrence(TaskHandle hTask, int nRegularity, DWORD dwSpecific1, DWORD dwSpecific2,
                                           BOOL bRecalcFromDue)
{
    Record("SetTaskRecurrence(" + Int(hTask) + ", " + Int(nRegularity) + ", " + Int(dwSpecific1) + ", " +
           Int(dwSpecific2) + ", " + Int(bRecalcFromDue) + ")");
    RecordedTask* p = Find(hTask);
    if (!p)
        return false;
    p->nRegularity = nRegularity;
    p->dwSpecific1 = dwSpecific1;
    p->dwSpecific2 = dwSpecific2;
    p->bRecalcFromDue = bRecalcFromDue;
    return true;
}
