#include "GanttExporter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "AsciiText.h"
#include "GanttDates.h"
#include "GanttIdentity.h"
#include "XmlStreamWriter.h"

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
void AddTaskDates(CXmlStreamWriter& w, std::time_t tStart, std::time_t tDue, std::time_t tDone)
{
    if (!tStart) {
        const std::time_t tDay = tDone ? tDone : tDue;
        if (!tDay)
            return;
        w.AddAttribute("meeting", "true");
        w.AddAttribute("start", FormatIsoDate(COleDateTime(tDay)));
        w.AddAttribute("duration", "0");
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
    w.AddAttribute("start", FormatIsoDate(start));
    w.AddAttribute("duration", nDays > 0 ? nDays : 1);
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
    if (!pSource)
        return false;
    void* pInterface = nullptr;
    pSource->QueryInterface(IID_ITaskTreeEx2, &pInterface);
    ITaskTreeEx2* pTasks = static_cast<ITaskTreeEx2*>(pInterface);
    if (!pTasks)
        return false;

    // The file is written as the tree is walked; only the allocations, which follow the tasks,
    // wait for them.
    CXmlStreamWriter writer;
    // GanttProject reads every file as UTF-8.
    writer.SetSaveEncoding(XE_UTF8);
    const bool bSaved =
        writer.Save(szDestPath, [&](CXmlStreamWriter& w) { return WriteProject(pSource, pTasks, w); }) != FALSE;
    m_mapResourceIDs.RemoveAll();
    m_dependents.Clear();
    m_allocations.clear();
    m_allocations.shrink_to_fit();
    return bSaved;
} catch (...) {
    // Nothing may leave the library: memory running out (or anything else) is a failure.
    m_mapResourceIDs.RemoveAll();
    m_dependents.Clear();
    m_allocations.clear();
    return false;
}

bool CGanttExporter::WriteProject(ITaskTree* pSource, ITaskTreeEx2* pTasks, CXmlStreamWriter& w)
{
    m_mapResourceIDs.RemoveAll();
    m_allocations.clear();
    w.StartElement("project");
    // GanttProject shows the project's name; a project without one is written as before.
    const std::string sProjectName = Text(pTasks->GetProjectName());
    if (!sProjectName.empty())
        w.AddAttribute("name", sProjectName);
    CollectResources(pTasks, pTasks->GetFirstTask(0));
    CollectDependencies(pTasks, pTasks->GetFirstTask(0));
    m_allocations.reserve(m_nPeople);

    // Without tasks (and without people) the two are empty attributes of the project, as a
    // document's empty items are.
    const TaskHandle hFirst = pSource->GetFirstTask(0);
    if (!hFirst)
        w.AddAttribute("tasks", "");
    if (m_mapResourceIDs.IsEmpty())
        w.AddAttribute("allocations", "");
    WriteResources(w);
    if (hFirst) {
        w.StartElement("tasks");
        if (!WriteTasks(pTasks, hFirst, w))
            return false;
        w.EndElement();
    }
    if (!m_mapResourceIDs.IsEmpty()) {
        w.StartElement("allocations");
        for (const auto& [nTaskID, nResourceID] : m_allocations) {
            w.StartElement("allocation");
            w.AddAttribute("task-id", nTaskID);
            w.AddAttribute("resource-id", nResourceID);
            w.AddAttribute("responsible", "true");
            w.AddAttribute("load", "100.0");
            w.AddAttribute("function", "Default:0");
            w.EndElement();
        }
        w.EndElement();
    }

    WriteDisplayColumns(w);
    WriteCalendars(w);
    w.EndElement();
    return w.IsOk();
}

bool CGanttExporter::WriteTasks(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlStreamWriter& w)
{
    // Depth-first over the tree without one call per sibling or per level: each entry is the
    // next task still to write at one level; every level but the first is inside the task
    // element of the one before, which ends with the level.
    std::vector<TaskHandle> stack{hTask};
    while (!stack.empty()) {
        TaskHandle& hNext = stack.back();
        if (!hNext) {
            stack.pop_back();
            if (!stack.empty())
                w.EndElement();
            continue;
        }
        const TaskHandle hThis = hNext;
        hNext = pTasks->GetNextTask(hThis);
        WriteTaskItems(pTasks, hThis, w);
        if (!w.IsOk())
            return false;
        stack.push_back(pTasks->GetFirstTask(hThis));
    }
    return true;
}

void CGanttExporter::WriteTaskItems(ITaskTreeEx2* pTasks, TaskHandle hTask, CXmlStreamWriter& w)
{
    w.StartElement("task");
    const int nTaskID = static_cast<int>(pTasks->GetTaskID(hTask));
    w.AddAttribute("id", nTaskID);
    w.AddAttribute("name", Text(pTasks->GetTaskTitle(hTask)));
    // GanttProject refuses a whole file over an empty colour.
    const char* szColor = pTasks->GetTaskAttribute(hTask, "TEXTWEBCOLOR");
    if (szColor && *szColor)
        w.AddAttribute("color", szColor);

    const std::time_t tStart = pTasks->GetTaskStartDate(hTask);
    const std::time_t tDue = pTasks->GetTaskDueDate(hTask, FALSE);
    const std::time_t tDone = pTasks->GetTaskDoneDate(hTask);
    AddTaskDates(w, tStart, tDue, tDone);

    if (tDone) {
        w.AddAttribute("complete", "100");
        w.AddAttribute("priority", "-1");
    } else {
        w.AddAttribute("complete", static_cast<int>(pTasks->GetTaskPercentDone(hTask, TRUE)));
        w.AddAttribute("priority", MapPriority(pTasks->GetTaskPriority(hTask, TRUE)));
    }

    const std::string sLink = MakeGanttLink(Text(pTasks->GetTaskFileReferencePath(hTask)));
    if (!sLink.empty())
        w.AddAttribute("webLink", sLink);

    const char* szComments = pTasks->GetTaskComments(hTask);
    if (szComments && *szComments)
        w.AddCdataElement("notes", szComments);

    // Finish-to-start, as GanttProject writes it: in the predecessor, naming the dependent task.
    for (std::uint32_t nDependent : m_dependents.Of(static_cast<std::uint32_t>(nTaskID))) {
        w.StartElement("depend");
        w.AddAttribute("id", static_cast<int>(nDependent));
        w.AddAttribute("type", "2");
        w.AddAttribute("difference", "0");
        w.AddAttribute("hardness", "Strong");
        w.EndElement();
    }

    // The people in the task's order, so that an import gives them back in it; their numbers
    // were given from last to first. Their allocations are written after the tasks.
    const int nPeople = pTasks->GetTaskAllocatedToCount(hTask);
    for (int i = 0; i < nPeople; ++i) {
        int nResourceID = 0;
        if (m_mapResourceIDs.Lookup(Text(pTasks->GetTaskAllocatedTo(hTask, i)), nResourceID))
            m_allocations.emplace_back(nTaskID, nResourceID);
    }
}

void CGanttExporter::CollectResources(ITaskTreeEx2* pTasks, TaskHandle hTask)
{
    m_nPeople = 0;
    VisitPreOrder(pTasks, hTask, [&](TaskHandle hThis) {
        const int nPeople = pTasks->GetTaskAllocatedToCount(hThis);
        m_nPeople += static_cast<std::size_t>(std::max(nPeople, 0));
        for (int i = nPeople - 1; i >= 0; --i) {
            const std::string sName = Text(pTasks->GetTaskAllocatedTo(hThis, i));
            int nExisting = 0;
            if (!m_mapResourceIDs.Lookup(sName, nExisting))
                m_mapResourceIDs.SetAt(sName, static_cast<int>(m_mapResourceIDs.GetCount()));
        }
    });
}

void CGanttExporter::CollectDependencies(ITaskTreeEx2* pTasks, TaskHandle hTask)
{
    std::vector<std::uint32_t> ids;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // dependent, predecessor
    VisitPreOrder(pTasks, hTask, [&](TaskHandle hThis) {
        const std::uint32_t nID = pTasks->GetTaskID(hThis);
        ids.push_back(nID);
        std::uint32_t nPredecessor = 0;
        if (ParseDependencyID(Text(pTasks->GetTaskAttribute(hThis, GANTT_ATTRIB_DEPENDS)), nPredecessor) &&
            nPredecessor != nID)
            links.emplace_back(nID, nPredecessor);
    });
    // Only tasks of this file can be named.
    m_dependents.Build(ids, links);
}

void CGanttDependents::Build(const std::vector<std::uint32_t>& ids,
                             const std::vector<std::pair<std::uint32_t, std::uint32_t>>& links)
{
    Clear();
    const std::uint32_t nMax = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
    m_bDense = nMax <= 4 * ids.size() + 1024;
    std::size_t nSlots = 0;
    if (m_bDense) {
        m_exported.assign(std::size_t{nMax} + 1, 0);
        for (std::uint32_t nID : ids)
            m_exported[nID] = 1;
        nSlots = m_exported.size();
    } else {
        m_sortedIds = ids;
        std::sort(m_sortedIds.begin(), m_sortedIds.end());
        m_sortedIds.erase(std::unique(m_sortedIds.begin(), m_sortedIds.end()), m_sortedIds.end());
        nSlots = m_sortedIds.size();
    }
    // Counted per predecessor, then placed in file order.
    m_offsets.assign(nSlots + 1, 0);
    for (const auto& link : links)
        if (const std::size_t nSlot = Slot(link.second); nSlot != kNone)
            ++m_offsets[nSlot + 1];
    for (std::size_t i = 1; i <= nSlots; ++i)
        m_offsets[i] += m_offsets[i - 1];
    m_dependents.resize(m_offsets.back());
    std::vector<std::uint32_t> next(m_offsets.begin(), m_offsets.end() - 1);
    for (const auto& [nDependent, nPredecessor] : links)
        if (const std::size_t nSlot = Slot(nPredecessor); nSlot != kNone)
            m_dependents[next[nSlot]++] = nDependent;
}

std::size_t CGanttDependents::Slot(std::uint32_t nID) const
{
    if (m_bDense)
        return nID < m_exported.size() && m_exported[nID] ? nID : kNone;
    const auto it = std::lower_bound(m_sortedIds.begin(), m_sortedIds.end(), nID);
    return it != m_sortedIds.end() && *it == nID ? static_cast<std::size_t>(it - m_sortedIds.begin()) : kNone;
}

std::span<const std::uint32_t> CGanttDependents::Of(std::uint32_t nPredecessor) const
{
    const std::size_t nSlot = Slot(nPredecessor);
    if (nSlot == kNone)
        return {};
    return {m_dependents.data() + m_offsets[nSlot], m_offsets[nSlot + 1] - m_offsets[nSlot]};
}

void CGanttDependents::Clear()
{
    m_exported = {};
    m_sortedIds = {};
    m_offsets = {};
    m_dependents = {};
}

void CGanttExporter::WriteResources(CXmlStreamWriter& w)
{
    if (m_mapResourceIDs.IsEmpty())
        return;
    w.StartElement("resources");
    platform::MAPPOS pos = m_mapResourceIDs.GetStartPosition();
    while (pos) {
        std::string sName;
        int nID = 0;
        m_mapResourceIDs.GetNextAssoc(pos, sName, nID);
        w.StartElement("resource");
        w.AddAttribute("name", sName);
        w.AddAttribute("id", nID);
        w.AddAttribute("function", "Default:0");
        w.EndElement();
    }
    w.EndElement();
}

void CGanttExporter::WriteDisplayColumns(CXmlStreamWriter& w)
{
    static const char* const kPropertyIDs[3] = {"tpd3", "tpd4", "tpd5"};
    static const char* const kOrders[3] = {"0", "1", "2"};
    w.StartElement("taskdisplaycolumns");
    for (int i = 0; i < 3; ++i) {
        w.StartElement("displaycolumn");
        w.AddAttribute("property-id", kPropertyIDs[i]);
        w.AddAttribute("order", kOrders[i]);
        w.AddAttribute("width", "75");
        w.EndElement();
    }
    w.EndElement();
}

void CGanttExporter::WriteCalendars(CXmlStreamWriter& w)
{
    // GanttProject looks for the default week directly inside day-types, after the day types;
    // elsewhere it would treat weekends as working days.
    w.StartElement("calendars");
    w.StartElement("day-types");
    for (const char* szID : {"0", "1"}) {
        w.StartElement("day-type");
        w.AddAttribute("id", szID);
        w.EndElement();
    }
    w.StartElement("default-week");
    static const char* const kWeek[][2] = {{"id", "1"},  {"name", "default"}, {"sun", "1"},
                                           {"mon", "0"}, {"tue", "0"},        {"wed", "0"},
                                           {"thu", "0"}, {"fri", "0"},        {"sat", "1"}};
    for (const auto& attr : kWeek)
        w.AddAttribute(attr[0], attr[1]);
    w.EndElement();
    w.EndElement();
    w.EndElement();
}
