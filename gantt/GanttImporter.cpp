#include "GanttImporter.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

#include "AsciiText.h"
#include "CodePage.h"
#include "GanttDates.h"
#include "GanttIdentity.h"
#include "XmlDocument.h"

void CGanttImporter::Release() { delete this; }

const char* CGanttImporter::GetMenuText() const { return GANTT_MENU_TEXT; }
const char* CGanttImporter::GetFileFilter() const { return GANTT_FILE_FILTER; }
const char* CGanttImporter::GetDefaultExtension() const { return GANTT_DEFAULT_EXTENSION; }

namespace {

// GanttProject's finish-to-start dependency.
constexpr int GANTT_DEPEND_FINISH_START = 2;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// GanttProject's "#rrggbb" as a colour (red in the low byte); false for any other text.
bool ParseWebColor(std::string_view s, COLORREF& color)
{
    if (s.size() != 7 || s[0] != '#')
        return false;
    unsigned nRGB = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const int nDigit = HexDigit(s[i]);
        if (nDigit < 0)
            return false;
        nRGB = nRGB * 16 + static_cast<unsigned>(nDigit);
    }
    color = ((nRGB >> 16) & 0xFF) | (nRGB & 0xFF00) | ((nRGB & 0xFF) << 16);
    return true;
}

// The value of the first item of a name, as FindItemValue reads it (an attribute the load keeps
// compactly stays so); false when there is none.
struct CItemValue {
    const char* sz = nullptr;
    std::size_t n = 0;
    CItemValue() = default;
    CItemValue(const char* szValue, std::size_t nLength) : sz(szValue), n(nLength) {}
    CItemValue(const CXmlElement* pXI, const char* szName) { sz = pXI->FindItemValue(szName, nullptr, &n); }
    explicit operator bool() const { return sz != nullptr; }
};

// atoi of the value with the runtime's saturation, as GetItemValueI gives it: 0 when there is
// none.
int ValueToInt(const CItemValue& value) { return value ? ParseInt(std::string_view(value.sz, value.n)) : 0; }

// The values of the two names of an element, read in one walk over its attributes.
struct CItemValuePair {
    CItemValue first;
    CItemValue second;
    CItemValuePair(const CXmlElement* pXI, const CXmlValueNames& names)
    {
        const char* apValues[2];
        std::size_t anLengths[2];
        pXI->FindItemValues(names, apValues, anLengths);
        first = CItemValue(apValues[0], anLengths[0]);
        second = CItemValue(apValues[1], anLengths[1]);
    }
};

std::string_view ValueOf(const CItemValue& value)
{
    return value ? std::string_view(value.sz, value.n) : std::string_view();
}

const char* CStrOf(const CItemValue& value) { return value ? value.sz : ""; }

// GanttProject writes normal priority by leaving the attribute out, and numbers the five
// levels 3 (lowest), 0, 1, 2, 4 (highest).
signed char MapPriority(const CItemValue& pXPriority)
{
    if (!pXPriority)
        return 5;
    const int nPriority = ValueToInt(pXPriority);
    if (nPriority == 3)
        return 0;
    if (nPriority == 4)
        return 10;
    // In unsigned arithmetic: only the low 8 bits are passed on, and a number near the ends of
    // the int range must not overflow on the way there.
    return static_cast<signed char>(static_cast<unsigned>(nPriority) * 3u + 2u);
}

bool FitsHostTime(std::time_t t) { return t >= INT32_MIN && t <= INT32_MAX; }

}  // namespace

namespace {

// The link with its escapes decoded; bEncoded: a '+' is a space.
void AppendDecodedLink(std::string_view sText, bool bEncoded, std::string& sResult)
{
    // Escaped bytes are UTF-8, as GanttProject encodes them; each run of escapes is turned into
    // the system code page on its own, so the plain bytes of the link stay as they are. A run
    // of ASCII is the same in every code page: only one with other bytes is converted.
    std::string sEscaped;
    bool bEscapedAscii = true;
    auto FlushEscaped = [&]() {
        std::string sCheck;
        if (!bEscapedAscii && platform::GetACP() != platform::CP_UTF8 &&
            platform::MultiByteToUtf8(platform::CP_UTF8, sEscaped, sCheck))
            sResult += platform::Utf8ToAnsi(sEscaped);
        else
            sResult += sEscaped;
        sEscaped.clear();
        bEscapedAscii = true;
    };
    for (std::size_t i = 0; i < sText.size();) {
        const char c = sText[i];
        if (c == '%' && i + 2 < sText.size() && HexDigit(sText[i + 1]) >= 0 && HexDigit(sText[i + 2]) >= 0) {
            const auto nByte = static_cast<unsigned char>(HexDigit(sText[i + 1]) * 16 + HexDigit(sText[i + 2]));
            sEscaped += static_cast<char>(nByte);
            bEscapedAscii = bEscapedAscii && nByte < 0x80;
            i += 3;
            continue;
        }
        if (!sEscaped.empty())
            FlushEscaped();
        if (c == '+' && bEncoded) {
            sResult += ' ';
            ++i;
            continue;
        }
        // The plain bytes up to the next that may mean something else, at once; a '%' that
        // starts no escape is one of them.
        std::size_t nEnd = std::min(sText.find('%', i + 1), sText.size());
        if (bEncoded)
            nEnd = std::min(sText.substr(0, nEnd).find('+', i + 1), nEnd);
        sResult.append(sText.data() + i, nEnd - i);
        i = nEnd;
    }
    if (!sEscaped.empty())
        FlushEscaped();
}

}  // namespace

std::string ParseGanttLink(std::string_view sLink)
{
    std::size_t nStart = 0;
    while (nStart < sLink.size() && platform::IsAsciiSpace(sLink[nStart]))
        ++nStart;
    const std::string_view sText = sLink.substr(nStart);

    const std::size_t nFirstPercent = sText.find('%');
    // Without a '%' there is no escape, and a '+' stays a '+'.
    std::string sResult(nFirstPercent == std::string_view::npos ? sText : std::string_view());
    if (nFirstPercent != std::string_view::npos) {
        // GanttProject URL-encodes links (a relative path has no ':' to show it), and our export
        // never writes a raw '+': in a link with any escape, '+' is a space.
        bool bEncoded = false;
        for (std::size_t i = nFirstPercent; i != std::string_view::npos && i + 2 < sText.size() && !bEncoded;
             i = sText.find('%', i + 1))
            bEncoded = HexDigit(sText[i + 1]) >= 0 && HexDigit(sText[i + 2]) >= 0;
        sResult.reserve(sText.size());
        AppendDecodedLink(sText, bEncoded, sResult);
    }
    // Only where the export put it: before a drive path or a network path. A link that had
    // "file://" of its own (file:///C:/x.txt) keeps it.
    if (sResult.compare(0, 7, "file://") == 0 &&
        ((sResult.size() > 9 && sResult[8] == ':' && sResult[9] == '\\') || sResult.compare(7, 2, "\\\\") == 0))
        sResult.erase(0, 7);
    return sResult;
}

bool CGanttImporter::Import(const char* szSourcePath, ITaskTree* pDest)
try {
    // Everything is checked before the first task is created.
    CXmlDocument doc;
    if (!doc.Load(szSourcePath, "project"))
        return false;
    CXmlElement* pXRoot = doc.Root();
    CXmlElement* pXTasks = pXRoot->GetItem("tasks");
    if (!pXTasks)
        return false;
    CXmlElement* pXTask = pXTasks->GetItem("task");
    if (!pXTask || !pDest)
        return false;
    void* pInterface = nullptr;
    pDest->QueryInterface(IID_ITaskTreeEx2, &pInterface);
    ITaskTreeEx2* pTasks = static_cast<ITaskTreeEx2*>(pInterface);
    if (!pTasks)
        return false;

    // GanttProject writes the project's name on the document element.
    if (const CItemValue name(pXRoot, "name"); name)
        pTasks->SetProjectName(name.sz);

    ClearMaps();
    const bool bImported = ImportTask(pXTask, pTasks, 0);
    m_midnights.Clear();
    if (bImported) {
        ImportDependencies(pTasks);
        ImportAllocations(pXRoot, pTasks);
    }
    ClearMaps();
    return bImported;
} catch (...) {
    // Nothing may leave the library: memory running out (or anything else) is a failure,
    // with what was built so far freed.
    ClearMaps();
    return false;
}

void CGanttImporter::ClearMaps()
{
    m_ids.Clear();
    std::unordered_map<int, std::string>().swap(m_mapResourceNames);
    std::vector<CDependency>().swap(m_aDependencies);
    m_midnights.Clear();
}

// The items of one task element the import reads: the first item of each name, names compared
// without case, values read without making elements of the attributes.
struct CGanttImporter::CTaskItems {
    CItemValue pName;
    CItemValue pID;
    CItemValue pColor;
    CItemValue pComplete;
    CItemValue pStart;
    CItemValue pDuration;
    CItemValue pPriority;
    CItemValue pWebLink;
    CItemValue pMeeting;
    CItemValue pNotes;
    CXmlElement* pDepend;
    CXmlElement* pTask;

    // The names of the values above, in their order, looked up once per import.
    static CXmlValueNames Names(const CXmlElement* pHolder)
    {
        return CXmlValueNames(pHolder, {"name", "id", "color", "complete", "start", "duration", "priority",
                                        "webLink", "meeting", "notes"});
    }

    CTaskItems(const CXmlElement* pXTask, const CXmlValueNames& names)
        : pDepend(pXTask->GetItem("depend")), pTask(pXTask->GetItem("task"))
    {
        CItemValue* const apItems[] = {&pName,     &pID,       &pColor,   &pComplete, &pStart,
                                       &pDuration, &pPriority, &pWebLink, &pMeeting,  &pNotes};
        const char* apValues[std::size(apItems)];
        std::size_t anLengths[std::size(apItems)];
        pXTask->FindItemValues(names, apValues, anLengths);
        for (std::size_t i = 0; i < std::size(apItems); ++i)
            *apItems[i] = CItemValue(apValues[i], anLengths[i]);
    }
};

bool CGanttImporter::ImportTask(CXmlElement* pXTask, ITaskTreeEx2* pTasks, TaskHandle hParent)
{
    // Document order without one call per sibling or per level: each entry is the next task
    // element still to read at one level and the task it goes under.
    std::vector<std::pair<CXmlElement*, TaskHandle>> stack;
    stack.emplace_back(pXTask, hParent);
    const CXmlValueNames names = CTaskItems::Names(pXTask);
    const CXmlValueNames dependNames(pXTask, {"type", "id"});
    while (!stack.empty()) {
        auto& [pXNext, hUnder] = stack.back();
        if (!pXNext) {
            stack.pop_back();
            continue;
        }
        CXmlElement* pXThis = pXNext;
        const TaskHandle hThisParent = hUnder;
        pXNext = pXThis->GetSibling();

        const CTaskItems items(pXThis, names);
        const TaskHandle hTask = pTasks->NewTask(CStrOf(items.pName), hThisParent);
        if (!hTask)
            return false;
        ImportTaskItems(items, dependNames, pTasks, hTask);
        stack.emplace_back(items.pTask, hTask);
    }
    return true;
}

void CGanttImporter::ImportTaskItems(const CTaskItems& items, const CXmlValueNames& dependNames,
                                     ITaskTreeEx2* pTasks, TaskHandle hTask)
{
    const std::string sID(ValueOf(items.pID));
    const int nID = ValueToInt(items.pID);
    pTasks->SetTaskExternalID(hTask, sID.c_str());
    m_ids.At(nID).hTask = hTask;

    COLORREF color = 0;
    if (ParseWebColor(ValueOf(items.pColor), color))
        pTasks->SetTaskColor(hTask, color);

    const int nPercent = ValueToInt(items.pComplete);
    pTasks->SetTaskPercentDone(hTask, nPercent);

    COleDateTime start;
    std::time_t tStart = 0;
    if (ParseIsoDate(std::string(ValueOf(items.pStart)), start) && m_midnights.Get(start, tStart) &&
        FitsHostTime(tStart)) {
        // A milestone is a task's end alone, due or done on its day, as the export writes a
        // task with an end and no start.
        const bool bMilestone = platform::EqualNoCaseAscii(ValueOf(items.pMeeting), "true");
        // GanttProject counts the duration in working days from the start, the start included.
        COleDateTime end;
        std::time_t tEnd = 0;
        if (bMilestone) {
            tEnd = tStart;
        } else {
            pTasks->SetTaskStartDate(hTask, static_cast<time32_t>(tStart));
            if (!GetNthWorkingDay(start, ValueToInt(items.pDuration), end) || !m_midnights.Get(end, tEnd) ||
                !FitsHostTime(tEnd))
                tEnd = 0;
        }
        if (tEnd) {
            if (nPercent == 100)
                pTasks->SetTaskDoneDate(hTask, static_cast<time32_t>(tEnd));
            else
                pTasks->SetTaskDueDate(hTask, static_cast<time32_t>(tEnd));
        }
    }

    pTasks->SetTaskPriority(hTask, MapPriority(items.pPriority));

    if (items.pWebLink) {
        const std::string sLink = ParseGanttLink(ValueOf(items.pWebLink));
        if (!sLink.empty())
            pTasks->SetTaskFileReferencePath(hTask, sLink.c_str());
    }

    pTasks->SetTaskComments(hTask, CStrOf(items.pNotes));

    // A depend inside this task names a task that depends on this one.
    for (CXmlElement* pXDepend = items.pDepend; pXDepend; pXDepend = pXDepend->GetSibling()) {
        const CItemValuePair values(pXDepend, dependNames);
        if (ValueToInt(values.first) != GANTT_DEPEND_FINISH_START)
            continue;
        const int nSuccessor = ValueToInt(values.second);
        CGanttTaskIds::CEntry& successor = m_ids.At(nSuccessor);
        if (!successor.bHasPredecessor) {
            successor.bHasPredecessor = true;
            m_aDependencies.push_back({nSuccessor, hTask});
        }
    }
}

void CGanttImporter::ImportDependencies(ITaskTreeEx2* pTasks)
{
    // The host numbers the new tasks its own way: a dependency names its task by the host's id.
    for (const CDependency& dep : m_aDependencies) {
        const CGanttTaskIds::CEntry* pSuccessor = m_ids.Find(dep.nSuccessorID);
        if (pSuccessor && pSuccessor->hTask && pSuccessor->hTask != dep.hPredecessor)
            pTasks->SetTaskDependency(pSuccessor->hTask,
                                      std::to_string(pTasks->GetTaskID(dep.hPredecessor)).c_str());
    }
}

void CGanttImporter::ReadResources(CXmlElement* pXRoot)
{
    m_mapResourceNames.clear();
    CXmlElement* pXResources = pXRoot->GetItem("resources");
    if (!pXResources)
        return;
    const CXmlValueNames names(pXResources, {"id", "name"});
    for (CXmlElement* pXRes = pXResources->GetItem("resource"); pXRes; pXRes = pXRes->GetSibling()) {
        const CItemValuePair values(pXRes, names);
        m_mapResourceNames[ValueToInt(values.first)] = ValueOf(values.second);
    }
}

void CGanttImporter::ImportAllocations(CXmlElement* pXRoot, ITaskTreeEx2* pTasks)
{
    ReadResources(pXRoot);
    CXmlElement* pXAllocations = pXRoot->GetItem("allocations");
    if (!pXAllocations || m_mapResourceNames.empty())
        return;
    const CXmlValueNames names(pXAllocations, {"task-id", "resource-id"});
    for (CXmlElement* pXAlloc = pXAllocations->GetItem("allocation"); pXAlloc; pXAlloc = pXAlloc->GetSibling()) {
        const CItemValuePair values(pXAlloc, names);
        const CGanttTaskIds::CEntry* pTask = m_ids.Find(ValueToInt(values.first));
        if (!pTask || !pTask->hTask)
            continue;
        auto itName = m_mapResourceNames.find(ValueToInt(values.second));
        if (itName == m_mapResourceNames.end() || itName->second.empty())
            continue;
        pTasks->AddTaskAllocatedTo(pTask->hTask, itName->second.c_str());
    }
}
