#include "GanttExporter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AsciiText.h"
#include "GanttDates.h"
#include "GanttIdentity.h"
#include "XmlDocument.h"

void CGanttExporter::Release() { delete this; }

const char* CGanttExporter::GetMenuText() const { return GANTT_MENU_TEXT; }
const char* CGanttExporter::GetFileFilter() const { return GANTT_FILE_FILTER; }
const char* CGanttExporter::GetDefaultExtension() const { return GANTT_DEFAULT_EXTENSION; }

namespace {

// The host attribute that holds the task a task depends on; the interface has no getter of it.
constexpr const char GANTT_ATTRIB_DEPENDS[] = "DEPENDS";

// Host priorities to GanttProject's low (0), normal (1) and high (2).
int MapPriority(int nPriority)
{
    if (nPriority <= 3)
        return 0;
    if (nPriority <= 6)
        return 1;
    return 2;
}

std::string Text(const char* sz) { return sz ? sz : ""; }

// The host's dependency as a task id: decimal digits with white space around them; false for
// anything else (another file's task, a list, a number beyond 32 bits).
bool ParseDependencyID(const std::string& sDepends, std::uint32_t& nID)
{
    std::size_t nFrom = 0, nTo = sDepends.size();
    while (nFrom < nTo && platform::IsAsciiSpace(sDepends[nFrom]))
        ++nFrom;
    while (nTo > nFrom && platform::IsAsciiSpace(sDepends[nTo - 1]))
        --nTo;
    if (nFrom == nTo || nTo - nFrom > 10)
        return false;
    std::uint64_t n = 0;
    for (std::size_t i = nFrom; i < nTo; ++i) {
        if (sDepends[i] < '0' || sDepends[i] > '9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(sDepends[i] - '0');
    }
    if (n > UINT32_MAX)
        return false;
    nID = static_cast<std::uint32_t>(n);
    return true;
}

// Visits hTask, the siblings after it and all their subtasks depth-first in pre-order, as a loop:
// the stack holds the next sibling still to visit at each level.
template <typename Visit>
void VisitPreOrder(ITaskTreeEx2* pTasks, TaskHandle hTask, Visit visit)
{
    std::vector<TaskHandle> stack{hTask};
    while (!stack.empty()) {
        TaskHandle& hNext = stack.back();
        if (!hNext) {
            stack.pop_back();
            continue;
        }
        const TaskHandle hThis = hNext;
        hNext = pTasks->GetNextTask(hThis);
        visit(hThis);
        stack.push_back(pTasks->GetFirstTask(hThis));
    }
}

// GanttProject has no task without both ends: every task runs from its start for a number of
// working days, the start counting, or is a milestone on one day. The host's dates are written
// as GanttProject shows them and as the import reads them back: a span keeps its days; a task
// with a start only runs for one day from it; a task with an end only (due or done) is a
// milestone on that day; a task without dates gets none (GanttProject places it on the day it
// opens the file).
void AddTaskDates(CXmlElement* pXTask, std::time_t tStart, std::time_t tDue, std::time_t tDone)
{
    if (!tStart) {
        const std::time_t tDay = tDone ? tDone : tDue;
        if (!tDay)
            return;
        pXTask->AddItem("meeting", "true", XIT_ATTRIBUTE);
        pXTask->AddItem("start", FormatIsoDate(COleDateTime(tDay)).c_str(), XIT_ATTRIBUTE);
        pXTask->AddItem("duration", "0", XIT_ATTRIBUTE);
        return;
    }
    const COleDateTime start(tStart);
    // The end is the done date, else the due date, the first that is not on an earlier day than
    // the start; a task ending on its start day lasts that day.
    int nDays = 0;
    for (std::time_t tEnd : {tDone, tDue}) {
        if (tEnd && (nDays = CountWorkingDays(start, COleDateTime(tEnd), true)) > 0)
            break;
        // A span that lies within one weekend has no working day: the nearest GanttProject can
        // hold is one day.
        if (tEnd && std::floor(COleDateTime(tEnd).m_dt) >= std::floor(start.m_dt))
            break;
    }
    pXTask->AddItem("start", FormatIsoDate(start).c_str(), XIT_ATTRIBUTE);
    pXTask->AddItem("duration", nDays > 0 ? nDays : 1, XIT_ATTRIBUTE);
}

}  // namespace

std::string MakeGanttLink(const std::string& sFileRef)
{
    std::size_t nStart = 0;
    while (nStart < sFileRef.size() && platform::IsAsciiSpace(sFileRef[nStart]))
        ++nStart;
    const std::string sPath = sFileRef.substr(nStart);
    if (sPath.empty())
        return std::string();

    std::string sLink;
    if (sPath.find(":\\") == 1 || sPath.compare(0, 2, "\\\\") == 0)
        sLink = "file://";
    // GanttProject decodes the link as a URL: a raw '%' would break the file and '+' would turn
    // into a space.
    // Runs between the characters that change are copied whole.
    std::size_t nRun = 0;
    for (;;) {
        std::size_t nAt = nRun;
        while (nAt < sPath.size() && sPath[nAt] != ' ' && sPath[nAt] != '%' && sPath[nAt] != '+')
            ++nAt;
        if (nAt == sPath.size())
            nAt = std::string::npos;
        sLink.append(sPath, nRun, nAt == std::string::npos ? std::string::npos : nAt - nRun);
        if (nAt == std::string::npos)
            break;
        sLink += sPath[nAt] == ' ' ? "%20" : sPath[nAt] == '%' ? "%25" : "%2B";
        nRun = nAt + 1;
    }
    return sLink;
}

bool CGanttExporter::Export(ITaskTree* pSource, const char* szDestPath)
try {
    CXmlDocument doc("project");
    // GanttProject reads every file as UTF-8.
    doc.SetSaveEncoding(XE_UTF8);

    if (!pSource)
        return false;
    void* pInterface = nullptr;
    pSource->QueryInterface(IID_ITaskTreeEx2, &pInterface);
    ITaskTreeEx2* pTasks = static_cast<ITaskTreeEx2*>(pInterface);
    if (!pTasks)
        return false;

    m_mapResourceIDs.RemoveAll();
    CXmlElement* pXRoot = doc.Root();
    // GanttProject shows the project's name; a project without one is written as before.
    const std::string sProjectName = Text(pTasks->GetProjectName());
    if (!sProjectName.empty())
        pXRoot->AddItem("name", sProjectName.c_str(), XIT_ATTRIBUTE);
    AddResources(pTasks, pXRoot);
    CollectDependencies(pTasks, pTasks->GetFirstTask(0));

    CXmlElement* pXTasks = pXRoot->AddItem("tasks", "", XIT_ATTRIBUTE);
    CXmlElement* pXAllocations = pXRoot->AddItem("allocations", "", XIT_ATTRIBUTE);
    if (!ExportTask(pTasks, pSource->GetFirstTask(0), pXTasks, pXAllocations))
        return false;

    AddDisplayColumns(pXRoot);
    AddCalendars(pXRoot);
    return doc.Save(szDestPath) != FALSE;
} catch (...) {
    // Nothing may leave the library: memory running out (or anything else) is a failure,
    // with what was built so far freed.
    m_mapResourceIDs.RemoveAll();
    return false;
}

bool CGanttExporter::ExportTask(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlElement* pXParent,
                                CXmlElement* pXAllocations)
{
    // Depth-first over the tree without one call per sibling or per level: each entry is the
    // next task still to write at one level and the element it goes into.
    std::vector<std::pair<TaskHandle, CXmlElement*>> stack;
    stack.emplace_back(hTask, pXParent);
    while (!stack.empty()) {
        auto& [hNext, pXLevel] = stack.back();
        if (!hNext) {
            stack.pop_back();
            continue;
        }
        const TaskHandle hThis = hNext;
        CXmlElement* pXUnder = pXLevel;
        hNext = pTasks->GetNextTask(hThis);

        CXmlElement* pXTask = pXUnder->AddItem("task", nullptr, XIT_ATTRIBUTE);
        if (!pXTask || !ExportTaskItems(pTasks, hThis, pXTask, pXAllocations))
            return false;
        stack.emplace_back(pTasks->GetFirstTask(hThis), pXTask);
    }
    return true;
}

bool CGanttExporter::ExportTaskItems(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlElement* pXTask,
                                     CXmlElement* pXAllocations)
{
    // Room for every entry a task can have (its dependencies and subtasks are one entry each),
    // so that its list is allocated once instead of growing four times.
    pXTask->ReserveItems(11);
    const int nTaskID = static_cast<int>(pTasks->GetTaskID(hTask));
    pXTask->AddItem("id", nTaskID, XIT_ATTRIBUTE);
    pXTask->AddItem("name", Text(pTasks->GetTaskTitle(hTask)).c_str(), XIT_ATTRIBUTE);
    // GanttProject refuses a whole file over an empty colour.
    const std::string sColor = Text(pTasks->GetTaskAttribute(hTask, "TEXTWEBCOLOR"));
    if (!sColor.empty())
        pXTask->AddItem("color", sColor.c_str(), XIT_ATTRIBUTE);

    const std::time_t tStart = pTasks->GetTaskStartDate(hTask);
    const std::time_t tDue = pTasks->GetTaskDueDate(hTask, FALSE);
    const std::time_t tDone = pTasks->GetTaskDoneDate(hTask);
    AddTaskDates(pXTask, tStart, tDue, tDone);

    if (tDone) {
        pXTask->AddItem("complete", "100", XIT_ATTRIBUTE);
        pXTask->AddItem("priority", "-1", XIT_ATTRIBUTE);
    } else {
        pXTask->AddItem("complete", static_cast<int>(pTasks->GetTaskPercentDone(hTask, TRUE)), XIT_ATTRIBUTE);
        pXTask->AddItem("priority", MapPriority(pTasks->GetTaskPriority(hTask, TRUE)), XIT_ATTRIBUTE);
    }

    const std::string sLink = MakeGanttLink(Text(pTasks->GetTaskFileReferencePath(hTask)));
    if (!sLink.empty())
        pXTask->AddItem("webLink", sLink.c_str(), XIT_ATTRIBUTE);

    const char* szComments = pTasks->GetTaskComments(hTask);
    if (szComments && *szComments)
        pXTask->AddItem("notes", szComments, XIT_CDATA);

    // Finish-to-start, as GanttProject writes it: in the predecessor, naming the dependent task.
    auto itDependents = m_mapDependents.find(static_cast<std::uint32_t>(nTaskID));
    if (itDependents != m_mapDependents.end()) {
        for (std::uint32_t nDependent : itDependents->second) {
            CXmlElement* pXDepend = pXTask->AddItem("depend", nullptr, XIT_ATTRIBUTE);
            if (!pXDepend)
                return false;
            pXDepend->ReserveItems(4);
            pXDepend->AddItem("id", static_cast<int>(nDependent), XIT_ATTRIBUTE);
            pXDepend->AddItem("type", "2", XIT_ATTRIBUTE);
            pXDepend->AddItem("difference", "0", XIT_ATTRIBUTE);
            pXDepend->AddItem("hardness", "Strong", XIT_ATTRIBUTE);
        }
    }

    // The people in the task's order, so that an import gives them back in it; their numbers
    // were given from last to first.
    const int nPeople = pTasks->GetTaskAllocatedToCount(hTask);
    for (int i = 0; i < nPeople; ++i) {
        int nResourceID = 0;
        if (!m_mapResourceIDs.Lookup(Text(pTasks->GetTaskAllocatedTo(hTask, i)), nResourceID))
            continue;
        CXmlElement* pXAlloc = pXAllocations->AddItem("allocation", nullptr, XIT_ATTRIBUTE);
        if (!pXAlloc)
            return false;
        pXAlloc->ReserveItems(5);
        pXAlloc->AddItem("task-id", nTaskID, XIT_ATTRIBUTE);
        pXAlloc->AddItem("resource-id", nResourceID, XIT_ATTRIBUTE);
        pXAlloc->AddItem("responsible", "true", XIT_ATTRIBUTE);
        pXAlloc->AddItem("load", "100.0", XIT_ATTRIBUTE);
        pXAlloc->AddItem("function", "Default:0", XIT_ATTRIBUTE);
    }
    return true;
}

void CGanttExporter::CollectResources(ITaskTreeEx2* pTasks, TaskHandle hTask)
{
    VisitPreOrder(pTasks, hTask, [&](TaskHandle hThis) {
        for (int i = pTasks->GetTaskAllocatedToCount(hThis) - 1; i >= 0; --i) {
            const std::string sName = Text(pTasks->GetTaskAllocatedTo(hThis, i));
            int nExisting = 0;
            if (!m_mapResourceIDs.Lookup(sName, nExisting))
                m_mapResourceIDs.SetAt(sName, static_cast<int>(m_mapResourceIDs.GetCount()));
        }
    });
}

void CGanttExporter::CollectDependencies(ITaskTreeEx2* pTasks, TaskHandle hTask)
{
    m_mapDependents.clear();
    std::unordered_set<std::uint32_t> exported;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // dependent, predecessor
    VisitPreOrder(pTasks, hTask, [&](TaskHandle hThis) {
        const std::uint32_t nID = pTasks->GetTaskID(hThis);
        exported.insert(nID);
        std::uint32_t nPredecessor = 0;
        if (ParseDependencyID(Text(pTasks->GetTaskAttribute(hThis, GANTT_ATTRIB_DEPENDS)), nPredecessor) &&
            nPredecessor != nID)
            links.emplace_back(nID, nPredecessor);
    });
    // Only tasks of this file can be named; the dependents in file order.
    for (const auto& [nDependent, nPredecessor] : links)
        if (exported.count(nPredecessor))
            m_mapDependents[nPredecessor].push_back(nDependent);
}

void CGanttExporter::AddResources(ITaskTreeEx2* pTasks, CXmlElement* pXRoot)
{
    CollectResources(pTasks, pTasks->GetFirstTask(0));
    if (m_mapResourceIDs.IsEmpty())
        return;
    CXmlElement* pXResources = pXRoot->AddItem("resources", nullptr, XIT_ATTRIBUTE);
    platform::MAPPOS pos = m_mapResourceIDs.GetStartPosition();
    while (pos) {
        std::string sName;
        int nID = 0;
        m_mapResourceIDs.GetNextAssoc(pos, sName, nID);
        CXmlElement* pXResource = pXResources->AddItem("resource", nullptr, XIT_ATTRIBUTE);
        pXResource->AddItem("name", sName.c_str(), XIT_ATTRIBUTE);
        pXResource->AddItem("id", nID, XIT_ATTRIBUTE);
        pXResource->AddItem("function", "Default:0", XIT_ATTRIBUTE);
    }
}

void CGanttExporter::AddDisplayColumns(CXmlElement* pXRoot)
{
    static const char* const kPropertyIDs[3] = {"tpd3", "tpd4", "tpd5"};
    static const char* const kOrders[3] = {"0", "1", "2"};
    CXmlElement* pXColumns = pXRoot->AddItem("taskdisplaycolumns", nullptr, XIT_ATTRIBUTE);
    for (int i = 0; i < 3; ++i) {
        CXmlElement* pXColumn = pXColumns->AddItem("displaycolumn", nullptr, XIT_ATTRIBUTE);
        pXColumn->SetItemValue("property-id", kPropertyIDs[i], XIT_ATTRIBUTE);
        pXColumn->SetItemValue("order", kOrders[i], XIT_ATTRIBUTE);
        pXColumn->SetItemValue("width", "75", XIT_ATTRIBUTE);
    }
}

void CGanttExporter::AddCalendars(CXmlElement* pXRoot)
{
    // GanttProject looks for the default week directly inside day-types, after the day types;
    // elsewhere it would treat weekends as working days.
    CXmlElement* pXCalendars = pXRoot->AddItem("calendars", nullptr, XIT_ATTRIBUTE);
    CXmlElement* pXDayTypes = pXCalendars->AddItem("day-types", nullptr, XIT_ATTRIBUTE);
    pXDayTypes->AddItem("day-type", nullptr, XIT_ATTRIBUTE)->AddItem("id", "0", XIT_ATTRIBUTE);
    pXDayTypes->AddItem("day-type", nullptr, XIT_ATTRIBUTE)->AddItem("id", "1", XIT_ATTRIBUTE);
    CXmlElement* pXWeek = pXDayTypes->AddItem("default-week", nullptr, XIT_ATTRIBUTE);
    static const char* const kWeek[][2] = {{"id", "1"},  {"name", "default"}, {"sun", "1"},
                                           {"mon", "0"}, {"tue", "0"},        {"wed", "0"},
                                           {"thu", "0"}, {"fri", "0"},        {"sat", "1"}};
    for (const auto& attr : kWeek)
        pXWeek->AddItem(attr[0], attr[1], XIT_ATTRIBUTE);
}
