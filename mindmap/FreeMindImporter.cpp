#include "FreeMindImporter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "AsciiText.h"
#include "FreeMindIdentity.h"
#include "FreeMindNote.h"
#include "HtmlToText.h"
#include "XmlDocument.h"

namespace {

// A double cut toward zero to an int; values outside its range are held at its ends.
int TruncateToInt(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(d);
}

// The rich contents of a node whose TYPE is exactly szType, in document order.
std::vector<const CXmlElement*> GetRichContents(const CXmlElement* pNode, const char* szType)
{
    std::vector<const CXmlElement*> items;
    for (const CXmlElement* p = pNode->GetItem("richcontent"); p; p = p->GetSibling())
        if (p->GetItemValue("TYPE") == szType)
            items.push_back(p);
    return items;
}

// For each name, whether an icon's own subtree holds a BUILTIN item (any case) of exactly that
// value: what a search of each of the icon's entries for each name finds, in one walk over the
// icon's descendants. stack: room for the walk, kept between calls.
template <std::size_t N>
std::array<bool, N> IconHolds(const CXmlElement* pIcon, const char* const (&aszValues)[N],
                              std::vector<const CXmlElement*>& stack)
{
    std::array<bool, N> holds{};
    stack.clear();
    auto pushItems = [&stack](const CXmlElement* pXI) {
        POSITION pos = pXI->GetFirstItemPos();
        while (pos)
            stack.push_back(pXI->GetNextItem(pos));
    };
    pushItems(pIcon);
    while (!stack.empty()) {
        const CXmlElement* pXI = stack.back();
        stack.pop_back();
        if (pXI->GetSibling())
            stack.push_back(pXI->GetSibling());
        if (platform::EqualNoCaseAscii(pXI->Name(), "BUILTIN")) {
            for (std::size_t n = 0; n < N; ++n)
                holds[n] = holds[n] || pXI->Value() == aszValues[n];
        }
        pushItems(pXI);
    }
    return holds;
}

// The names of the "attribute" children the import reads.
enum EAttribute {
    ATTRIB_COMMENTS,
    ATTRIB_DONEDATE,
    ATTRIB_PRIORITY,
    ATTRIB_STATUS,
    ATTRIB_FILEREF,
    ATTRIB_TIMEESTIMATE,
    ATTRIB_TIMESPENT,
    ATTRIB_DUEDATE,
    ATTRIB_STARTDATE,
    ATTRIB_POSITION,
    ATTRIB_FLAG,
    ATTRIB_CREATEDBY,
    ATTRIB_RISK,
    ATTRIB_EXTERNALID,
    ATTRIB_COST,
    ATTRIB_REGULARITY,
    ATTRIB_SPECIFIC1,
    ATTRIB_SPECIFIC2,
    ATTRIB_RECALCFROMDUE,
    ATTRIB_VERSION,
    ATTRIB_PERCENTDONE,
    ATTRIB_ESTIMATEUNITS,
    ATTRIB_SPENTUNITS,
    ATTRIB_TASKID,
    ATTRIB_DEPENDENCY,
    ATTRIB_COUNT
};

constexpr std::string_view kAttributeNames[ATTRIB_COUNT] = {
    "Comments",         "TaskDoneDate",          "TaskPriority",       "TaskStatus",     "TaskFileReferencePath",
    "TaskTimeEstimate", "TaskTimeSpent",         "TaskDueDate",        "TaskStartDate",  "TaskPosition",
    "TaskFlag",         "TaskCreatedBy",         "TaskRisk",           "TaskExternalID", "TaskCost",
    "nRegularity",      "dwSpecific1",           "dwSpecific2",        "bRecalcFromDue", "TaskVersion",
    "TaskPercentDone",  "TaskTimeEstimateUnits", "TaskTimeSpentUnits", "TaskID",         "TaskDependency",
};

// The names of kAttributeNames by their length, so that a name read is compared with the few of
// its length only.
struct CNamesByLength {
    static constexpr std::size_t kMaxLength = 32, kPerLength = 6;
    // Indexes into kAttributeNames, -1 after the last.
    std::array<std::array<signed char, kPerLength + 1>, kMaxLength> aIndexes{};
};

constexpr CNamesByLength MakeNamesByLength()
{
    CNamesByLength names;
    for (auto& indexes : names.aIndexes)
        indexes.fill(-1);
    for (int n = 0; n < ATTRIB_COUNT; ++n) {
        auto& indexes = names.aIndexes[kAttributeNames[n].size()];
        std::size_t k = 0;
        while (indexes[k] >= 0)
            ++k;
        indexes[k] = static_cast<signed char>(n);
    }
    return names;
}

constexpr CNamesByLength kNamesByLength = MakeNamesByLength();

// The index of a name in kAttributeNames (compared without case), -1 when it is none of them.
int FindAttributeName(std::string_view sName)
{
    if (sName.size() >= CNamesByLength::kMaxLength)
        return -1;
    const auto& indexes = kNamesByLength.aIndexes[sName.size()];
    // Maps name them as listed (ours always): names of one length mostly share their start
    // ("Task..."), which a comparison without case goes through letter by letter.
    for (const signed char n : indexes) {
        if (n < 0)
            break;
        if (sName == kAttributeNames[n])
            return n;
    }
    for (const signed char n : indexes) {
        if (n < 0)
            break;
        if (platform::EqualNoCaseAscii(sName, kAttributeNames[n]))
            return n;
    }
    return -1;
}

// Our export writes one attribute of this name per person of the task.
constexpr std::string_view kPeopleName = "TaskAllocatedTo";

// A host task id as the export writes it and the host reads a dependency: decimal digits with
// white space around them; false for anything else.
bool ParseTaskID(std::string_view s, std::uint32_t& nID)
{
    while (!s.empty() && platform::IsAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && platform::IsAsciiSpace(s.back()))
        s.remove_suffix(1);
    if (s.empty() || s.size() > 10)
        return false;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > UINT32_MAX)
        return false;
    nID = static_cast<std::uint32_t>(n);
    return true;
}

// The value of the first item of a name, what GetItem finds, read without making elements of
// the attributes a load keeps compactly; false when there is none.
struct CItemValue {
    const char* sz = nullptr;
    std::size_t n = 0;
    CItemValue() = default;
    CItemValue(const CXmlElement* pXI, const char* szName) { sz = pXI->FindItemValue(szName, nullptr, &n); }
    explicit operator bool() const { return sz != nullptr; }
};

std::string_view ValueOf(const CItemValue& value)
{
    return value ? std::string_view(value.sz, value.n) : std::string_view();
}

const char* CStrOf(const CItemValue& value) { return value ? value.sz : ""; }

}  // namespace

// For each name the import reads, the VALUE of the first "attribute" child with that NAME
// (case-insensitive) that has a VALUE: found in one pass over the children instead of a search
// of them all per name.
class CFreeMindImporter::CAttributes {
public:
    explicit CAttributes(const CXmlElement* pNode)
    {
        // Read as the load keeps them, without an element each.
        for (CXmlItemCursor attrib(pNode, "attribute", {"NAME", "VALUE"}); attrib; attrib.Next()) {
            CItemValue name, value;
            name.sz = attrib.GetValue(0, &name.n);
            value.sz = attrib.GetValue(1, &value.n);
            if (!name || !value)
                continue;
            const std::string_view sName = ValueOf(name);
            if (platform::EqualNoCaseAscii(sName, kPeopleName)) {
                m_people.push_back(value);
                continue;
            }
            const int n = FindAttributeName(sName);
            if (n >= 0 && !m_apValues[n])
                m_apValues[n] = value;
        }
    }

    // The value for that name, "" when no child has one.
    std::string_view Value(int nAttribute) const { return ValueOf(m_apValues[nAttribute]); }
    const char* CStr(int nAttribute) const { return CStrOf(m_apValues[nAttribute]); }
    bool Has(int nAttribute) const { return static_cast<bool>(m_apValues[nAttribute]); }
    // The values of every people attribute, in document order.
    const std::vector<CItemValue>& People() const { return m_people; }

private:
    std::array<CItemValue, ATTRIB_COUNT> m_apValues{};
    std::vector<CItemValue> m_people;
};

void CFreeMindImporter::Release() { delete this; }

const char* CFreeMindImporter::GetMenuText() const { return FREEMIND_MENU_TEXT; }
const char* CFreeMindImporter::GetFileFilter() const { return FREEMIND_FILE_FILTER; }
const char* CFreeMindImporter::GetDefaultExtension() const { return FREEMIND_DEFAULT_EXTENSION; }

bool CFreeMindImporter::Import(const char* szSourcePath, ITaskTree* pDest)
try {
    if (!pDest)
        return false;
    ITaskTreeEx* pTree = nullptr;
    pDest->QueryInterface(IID_ITaskTreeEx, reinterpret_cast<void**>(&pTree));
    if (!pTree)
        return false;

    CXmlDocument doc;
    // Rich content is XHTML: we render it ourselves, in document order.
    doc.SetKeepMarkup("richcontent");
    // FreeMind and Freeplane read every map as UTF-8: one that declares no encoding is taken as
    // UTF-8 when it is valid UTF-8.
    doc.SetReadUndeclaredAsUtf8(TRUE);
    // A node's attributes are elements of their own, two dozen per task in our maps.
    doc.SetCompactItems("attribute");
    if (!doc.Load(szSourcePath, "map"))
        return false;

    CXmlElement* pProject = doc.GetItem("node");
    if (!pProject)
        return true;
    pDest->SetProjectName(GetNodeTitle(pProject).c_str());

    CXmlElement* pFirst = pProject->GetItem("node");
    if (!pFirst)
        return true;
    CImportLinks links;
    links.pDest = pDest;
    if (!ImportNode(pFirst, pTree, 0, links))
        return false;
    // The first task of each id first.
    std::stable_sort(links.tasks.begin(), links.tasks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ApplyDependencies(pTree, links);
    return true;
} catch (...) {
    // Nothing may leave the library: memory running out (or anything else) is a failure,
    // with what was built so far freed.
    return false;
}

bool CFreeMindImporter::ImportNode(CXmlElement* pNode, ITaskTreeEx* pTree, TaskHandle hParent, CImportLinks& links)
{
    // Pre-order over the node, its subtree and its following siblings, on a stack of our own so
    // that neither many siblings nor deep nesting can exhaust the thread's stack.
    struct Level {
        CXmlElement* pNode;
        TaskHandle hParent;
    };
    std::vector<Level> stack;
    stack.push_back({pNode, hParent});
    while (!stack.empty()) {
        Level& level = stack.back();
        CXmlElement* pCurrent = level.pNode;
        if (!pCurrent) {
            stack.pop_back();
            continue;
        }
        level.pNode = pCurrent->GetSibling();
        TaskHandle hTask = ImportOneNode(pCurrent, pTree, level.hParent, links);
        if (!hTask)
            return false;
        if (CXmlElement* pChild = pCurrent->GetItem("node"))
            stack.push_back({pChild, hTask});
    }
    return true;
}

TaskHandle CFreeMindImporter::ImportOneNode(CXmlElement* pNode, ITaskTreeEx* pTree, TaskHandle hParent,
                                            CImportLinks& links)
{
    TaskHandle hTask = pTree->NewTask(GetNodeTitle(pNode).c_str(), hParent);
    if (!hTask)
        return 0;
    const CAttributes attributes(pNode);

    time32_t tCreated = GetTimeAttribute(pNode, "CREATED");
    if (tCreated)
        pTree->SetTaskCreationDate(hTask, tCreated);
    time32_t tModified = GetTimeAttribute(pNode, "MODIFIED");
    if (tModified)
        pTree->SetTaskLastModified(hTask, tModified);
    COLORREF color = GetColorAttribute(pNode, "COLOR");
    if (color)
        pTree->SetTaskColor(hTask, color);

    // Each icon searches itself and the icons after it: done when any is "button_ok", and the
    // priority of the last "full-N" wins. What each search finds is gathered from the last icon
    // back, so that a node with many icons is not searched once per icon.
    static const char* const kIcons[] = {"button_ok", "full-1", "full-2", "full-3", "full-4",
                                         "full-5",    "full-6", "full-7", "full-8", "full-9"};
    constexpr int kIconCount = sizeof(kIcons) / sizeof(kIcons[0]);
    std::vector<std::array<bool, kIconCount>> found;
    for (CXmlElement* pIcon = pNode->GetItem("icon"); pIcon; pIcon = pIcon->GetSibling())
        found.push_back(IconHolds(pIcon, kIcons, links.walk));
    for (std::size_t i = found.size(); i-- > 1;)
        for (int n = 0; n < kIconCount; ++n)
            found[i - 1][n] = found[i - 1][n] || found[i][n];
    // Our export keeps the done date apart; maps made elsewhere have only the last change.
    const std::string sDone(attributes.Value(ATTRIB_DONEDATE));
    const time32_t tDone = sDone.empty() ? tModified : TruncateToInt(ParseDouble(sDone));
    int nIconPriority = 0;
    for (const auto& icon : found) {
        if (icon[0]) {
            pTree->SetTaskDoneDate(hTask, tDone);
            pTree->SetTaskPercentDone(hTask, 100);
        }
        for (int n = 1; n < kIconCount; ++n) {
            if (icon[n]) {
                pTree->SetTaskPriority(hTask, static_cast<signed char>(n));
                nIconPriority = n;
            }
        }
    }
    // The exact priority where our export had to clamp the icon or leave it out, as long as the
    // icons are still the ones it wrote.
    const std::string_view sPriority = attributes.Value(ATTRIB_PRIORITY);
    if (!sPriority.empty()) {
        const int nPriority = std::clamp(ParseInt(sPriority), -128, 127);
        const int nExpectedIcon = nPriority == 0 || nPriority == -1 ? 0 : std::clamp(nPriority, 1, 9);
        if (nExpectedIcon == nIconPriority && nPriority != nIconPriority)
            pTree->SetTaskPriority(hTask, static_cast<signed char>(nPriority));
    }

    // The export's percentage, as long as the done mark is still the one it wrote: a task marked
    // done in the map, or no longer marked, has the percentage that goes with the mark.
    const bool bDoneIcon = !found.empty() && found.front()[0];
    if (attributes.Has(ATTRIB_PERCENTDONE) && bDoneIcon == attributes.Has(ATTRIB_DONEDATE))
        pTree->SetTaskPercentDone(hTask, std::clamp(GetAttributeInt(attributes, ATTRIB_PERCENTDONE), 0, 100));

    pTree->SetTaskComments(hTask, GetNodeComments(pNode, attributes).c_str());

    pTree->SetTaskStatus(hTask, attributes.CStr(ATTRIB_STATUS));
    pTree->SetTaskFileReferencePath(hTask, attributes.CStr(ATTRIB_FILEREF));
    // A unit counts only beside its time.
    const int nEstimateUnits =
        attributes.Has(ATTRIB_TIMEESTIMATE) ? GetAttributeInt(attributes, ATTRIB_ESTIMATEUNITS) : 0;
    const int nSpentUnits = attributes.Has(ATTRIB_TIMESPENT) ? GetAttributeInt(attributes, ATTRIB_SPENTUNITS) : 0;
    pTree->SetTaskTimeEstimate(hTask, GetAttributeDouble(attributes, ATTRIB_TIMEESTIMATE), nEstimateUnits);
    pTree->SetTaskTimeSpent(hTask, GetAttributeDouble(attributes, ATTRIB_TIMESPENT), nSpentUnits);
    pTree->SetTaskDueDate(hTask, TruncateToInt(GetAttributeDouble(attributes, ATTRIB_DUEDATE)));
    pTree->SetTaskStartDate(hTask, TruncateToInt(GetAttributeDouble(attributes, ATTRIB_STARTDATE)));
    pTree->SetTaskPosition(hTask, TruncateToInt(GetAttributeDouble(attributes, ATTRIB_POSITION)));
    pTree->SetTaskFlag(hTask, GetAttributeBool(attributes, ATTRIB_FLAG));
    pTree->SetTaskCreatedBy(hTask, attributes.CStr(ATTRIB_CREATEDBY));
    pTree->SetTaskRisk(hTask, GetAttributeInt(attributes, ATTRIB_RISK));
    pTree->SetTaskExternalID(hTask, attributes.CStr(ATTRIB_EXTERNALID));
    pTree->SetTaskCost(hTask, GetAttributeDouble(attributes, ATTRIB_COST));
    pTree->SetTaskRecurrence(hTask, GetAttributeInt(attributes, ATTRIB_REGULARITY),
                             static_cast<DWORD>(GetAttributeInt(attributes, ATTRIB_SPECIFIC1)),
                             static_cast<DWORD>(GetAttributeInt(attributes, ATTRIB_SPECIFIC2)),
                             GetAttributeBool(attributes, ATTRIB_RECALCFROMDUE));
    pTree->SetTaskVersion(hTask, attributes.CStr(ATTRIB_VERSION));

    // The people go in through the host's second version of the tree, asked for when a node
    // first has any.
    if (!attributes.People().empty() && !links.bAskedForPeople) {
        links.bAskedForPeople = true;
        void* pInterface = nullptr;
        links.pDest->QueryInterface(IID_ITaskTreeEx2, &pInterface);
        links.pPeople = static_cast<ITaskTreeEx2*>(pInterface);
    }
    if (links.pPeople)
        for (const CItemValue& person : attributes.People())
            links.pPeople->AddTaskAllocatedTo(hTask, person.sz);
    // The first node that carries an id is the one a dependency names.
    std::uint32_t nExportedID = 0;
    if (ParseTaskID(attributes.Value(ATTRIB_TASKID), nExportedID))
        links.tasks.emplace_back(nExportedID, hTask);
    if (!attributes.Value(ATTRIB_DEPENDENCY).empty())
        links.dependencies.emplace_back(hTask, std::string(attributes.Value(ATTRIB_DEPENDENCY)));
    return hTask;
}

void CFreeMindImporter::ApplyDependencies(ITaskTreeEx* pTree, const CImportLinks& links)
{
    // A dependency on a task of the map names it by the id the host gave it. An id that no task
    // of the map had is left out, as the host would read it as one of its own tasks; a text that
    // is no id (a task of another list) stays as it was written.
    for (const auto& [hTask, sDepends] : links.dependencies) {
        std::uint32_t nID = 0;
        if (!ParseTaskID(sDepends, nID)) {
            pTree->SetTaskDependency(hTask, sDepends.c_str());
            continue;
        }
        auto it = std::lower_bound(links.tasks.begin(), links.tasks.end(), nID,
                                   [](const auto& task, std::uint32_t n) { return task.first < n; });
        if (it != links.tasks.end() && it->first == nID && it->second != hTask)
            pTree->SetTaskDependency(hTask, std::to_string(pTree->GetTaskID(it->second)).c_str());
    }
}

std::string CFreeMindImporter::GetNodeTitle(const CXmlElement* pNode)
{
    std::string sTitle = pNode->GetItemValue("TEXT");
    if (!sTitle.empty())
        return sTitle;
    for (const CXmlElement* pRich : GetRichContents(pNode, "NODE")) {
        if (pRich->Value().empty())
            continue;
        sTitle = HtmlToText(pRich->Value());
        if (!sTitle.empty())
            return sTitle;
    }
    return pNode->GetItemValue("LOCALIZED_TEXT");
}

std::string CFreeMindImporter::GetNodeComments(const CXmlElement* pNode)
{
    return GetNodeComments(pNode, CAttributes(pNode));
}

std::string CFreeMindImporter::GetNodeComments(const CXmlElement* pNode, const CAttributes& attributes)
{
    std::vector<const CXmlElement*> notes = GetRichContents(pNode, "NOTE");
    std::string sNote = notes.empty() ? std::string() : HtmlToText(notes.back()->Value());
    if (sNote.empty())
        return std::string(attributes.Value(ATTRIB_COMMENTS));
    const std::string sComments(attributes.Value(ATTRIB_COMMENTS));
    // Our note shows the comments as HTML can; the attribute beside it holds them exactly
    // (line ends, tabs), so it is taken when the note says the same. Comments of one plain
    // line read back as they are, without building their note.
    if (!sComments.empty() && (NoteTextIsComments(sComments) ? sComments == sNote : GetNoteText(sComments) == sNote))
        return sComments;
    return sNote;
}

time32_t CFreeMindImporter::GetTimeAttribute(const CXmlElement* pNode, const char* szName)
{
    // Milliseconds since 1970: the last three digits are below a second.
    const std::string_view s = ValueOf(CItemValue(pNode, szName));
    if (s.size() <= 3)
        return 0;
    return ParseInt(s.substr(0, s.size() - 3));
}

COLORREF CFreeMindImporter::GetColorAttribute(const CXmlElement* pNode, const char* szName)
{
    std::string s = pNode->GetItemValue(szName);
    if (s.size() < 2 || s[0] != '#')
        return 0;
    unsigned long nRGB = std::strtoul(s.c_str() + 1, nullptr, 16);
    COLORREF r = (nRGB >> 16) & 0xFF, g = (nRGB >> 8) & 0xFF, b = nRGB & 0xFF;
    return r | (g << 8) | (b << 16);
}

int CFreeMindImporter::GetAttributeInt(const CAttributes& attributes, int nAttribute)
{
    return ParseInt(attributes.Value(nAttribute));
}

BOOL CFreeMindImporter::GetAttributeBool(const CAttributes& attributes, int nAttribute)
{
    return GetAttributeInt(attributes, nAttribute) != 0;
}

double CFreeMindImporter::GetAttributeDouble(const CAttributes& attributes, int nAttribute)
{
    return ParseDouble(std::string(attributes.Value(nAttribute)));
}
