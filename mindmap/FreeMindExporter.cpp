#include "FreeMindExporter.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "FreeMindIdentity.h"
#include "FreeMindNote.h"
#include "XmlDocument.h"

namespace {

// The one piece of state that outlives an export: the side of the next top-level node (true =
// "right"), shared by all exporters of the loaded library and never reset, so sides alternate
// across exports.
bool g_bNextSideRight = true;

const char* Text(const char* sz) { return sz ? sz : ""; }

void AddAttribute(CXmlElement* pNode, const char* szName, const std::string& sValue)
{
    CXmlElement* pAttrib = pNode->AddItem("attribute", nullptr, XIT_ATTRIBUTE);
    pAttrib->AddItem("NAME", szName, XIT_ATTRIBUTE);
    pAttrib->AddItem("VALUE", sValue.c_str(), XIT_ATTRIBUTE);
}

void AddAttribute(CXmlElement* pNode, const char* szName, const char* szValue)
{
    AddAttribute(pNode, szName, std::string(Text(szValue)));
}

void AddIcon(CXmlElement* pNode, const std::string& sBuiltin)
{
    pNode->AddItem("icon", nullptr, XIT_ATTRIBUTE)->AddItem("BUILTIN", sBuiltin.c_str(), XIT_ATTRIBUTE);
}

std::string FormatMilliseconds(time32_t t)
{
    char szBuf[32];
    const std::to_chars_result result = std::to_chars(szBuf, szBuf + sizeof szBuf, static_cast<long long>(t) * 1000);
    return std::string(szBuf, result.ptr);
}

// The priority icon FreeMind has for a host priority: full-1 to full-9, none for 0 and for -1
// ("no priority"); others are clamped.
int PriorityIcon(int nPriority)
{
    if (nPriority == 0 || nPriority == -1)
        return 0;
    return nPriority < 1 ? 1 : nPriority > 9 ? 9 : nPriority;
}

// The note as FreeMind writes one: XHTML with one paragraph per line of the comments.
void AddNote(CXmlElement* pNode, const std::string& sComments)
{
    CXmlElement* pNote = pNode->AddItem("richcontent", nullptr, XIT_ATTRIBUTE);
    pNote->AddItem("TYPE", "NOTE", XIT_ATTRIBUTE);
    CXmlElement* pHtml = pNote->AddItem("html", nullptr, XIT_ELEMENT);
    pHtml->AddItem("head", nullptr, XIT_ELEMENT);
    CXmlElement* pBody = pHtml->AddItem("body", nullptr, XIT_ELEMENT);
    for (const std::string& sParagraph : GetNoteParagraphs(sComments))
        pBody->AddItem("p", sParagraph.c_str(), XIT_ELEMENT);
}

}  // namespace

void CFreeMindExporter::Release() { delete this; }

const char* CFreeMindExporter::GetMenuText() const { return FREEMIND_MENU_TEXT; }
const char* CFreeMindExporter::GetFileFilter() const { return FREEMIND_FILE_FILTER; }
const char* CFreeMindExporter::GetDefaultExtension() const { return FREEMIND_DEFAULT_EXTENSION; }

bool CFreeMindExporter::Export(ITaskTree* pSource, const char* szDestPath)
try {
    if (!pSource)
        return false;

    CXmlDocument doc("map");
    // FreeMind and Freeplane recognise a map only by a file that starts with <map version=";
    // FreeMind reads every map as UTF-8, so only ASCII reads the same everywhere.
    doc.SetWriteDeclaration(FALSE);
    doc.SetSaveEncoding(XE_ASCII);
    // Both programs drop a TEXT or VALUE written as a child element.
    doc.SetMaxAttributeLength(INT_MAX);
    doc.Root()->AddItem("version", "1.0.1", XIT_ATTRIBUTE);

    CXmlElement* pProject = doc.Root()->AddItem("node", "", XIT_ATTRIBUTE);
    pProject->AddItem("TEXT", Text(pSource->GetProjectName()), XIT_ATTRIBUTE);
    pProject->AddItem("hook", nullptr, XIT_ATTRIBUTE)
        ->AddItem("NAME", "accessories/plugins/AutomaticLayout.properties", XIT_ATTRIBUTE);
    pProject->AddItem("attribute_registry", nullptr, XIT_ATTRIBUTE)->AddItem("SHOW_ATTRIBUTES", "hide", XIT_ATTRIBUTE);

    // The people of a task are in the host's second version of the tree only.
    void* pInterface = nullptr;
    pSource->QueryInterface(IID_ITaskTreeEx2, &pInterface);
    ExportTask(pSource, static_cast<ITaskTreeEx2*>(pInterface), pSource->GetFirstTask(0), pProject, 0);

    return doc.Save(szDestPath) != FALSE;
} catch (...) {
    // Nothing may leave the library: memory running out (or anything else) is a failure,
    // with what was built so far freed.
    return false;
}

void CFreeMindExporter::ExportTask(ITaskTree* pTree, ITaskTreeEx2* pPeople, TaskHandle hTask, CXmlElement* pParent,
                                   int nDepth)
{
    // The same walk as one recursion per child and per sibling, with the host called in the same
    // order, but on a stack of its own: 100,000 siblings or a deep tree must not exhaust ours.
    struct Level {
        TaskHandle hTask;
        CXmlElement* pParent;
        int nDepth;
        bool bWritten;
    };
    std::vector<Level> stack;
    stack.push_back({hTask, pParent, nDepth, false});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.hTask == 0) {
            stack.pop_back();
        } else if (!level.bWritten) {
            level.bWritten = true;
            CXmlElement* pNode = WriteTaskNode(pTree, pPeople, level.hTask, level.pParent, level.nDepth);
            int nChildDepth = level.nDepth + 1;
            TaskHandle hChild = pTree->GetFirstTask(level.hTask);
            stack.push_back({hChild, pNode, nChildDepth, false});
        } else {
            level.hTask = pTree->GetNextTask(level.hTask);
            level.bWritten = false;
        }
    }
}

CXmlElement* CFreeMindExporter::WriteTaskNode(ITaskTree* pTree, ITaskTreeEx2* pPeople, TaskHandle hTask,
                                              CXmlElement* pParent, int nDepth)
{
    CXmlElement* pNode = pParent->AddItem("node", "", XIT_ATTRIBUTE);
    pNode->AddItem("TEXT", Text(pTree->GetTaskTitle(hTask)), XIT_ATTRIBUTE);

    // FreeMind's own times, in milliseconds. Freeplane gives a node without CREATED the moment
    // it opens the map, so the creation date is written where there is one.
    const time32_t tCreated = pTree->GetTaskCreationDate(hTask);
    if (tCreated != 0)
        pNode->AddItem("CREATED", FormatMilliseconds(tCreated).c_str(), XIT_ATTRIBUTE);
    pNode->AddItem("MODIFIED", FormatMilliseconds(pTree->GetTaskLastModified(hTask)).c_str(), XIT_ATTRIBUTE);
    // The colour as FreeMind shows and reads it; a value with the high byte set is none.
    const COLORREF color = pTree->GetTaskColor(hTask);
    if (color != 0 && (color & 0xFF000000) == 0) {
        // "#rrggbb" in lower-case hexadecimal.
        static constexpr char kHex[] = "0123456789abcdef";
        char szColor[8] = "#";
        for (int i = 0; i < 3; ++i) {
            const unsigned nByte = (color >> (8 * i)) & 0xFF;
            szColor[1 + 2 * i] = kHex[nByte >> 4];
            szColor[2 + 2 * i] = kHex[nByte & 0xF];
        }
        szColor[7] = '\0';
        pNode->AddItem("COLOR", szColor, XIT_ATTRIBUTE);
    }

    const int nPriority = pTree->GetTaskPriority(hTask, FALSE);
    const time32_t tDone = pTree->GetTaskDoneDate(hTask);
    if (tDone != 0)
        AddIcon(pNode, "button_ok");
    const int nIconPriority = PriorityIcon(nPriority);
    if (nIconPriority != 0)
        AddIcon(pNode, "full-" + FormatInt(nIconPriority));

    std::string sComments = Text(pTree->GetTaskComments(hTask));
    if (!sComments.empty()) {
        AddNote(pNode, sComments);
        AddAttribute(pNode, "Comments", sComments);
    }

    int nUnits = 0;
    AddAttribute(pNode, "TaskStatus", pTree->GetTaskStatus(hTask));
    AddAttribute(pNode, "TaskFileReferencePath", pTree->GetTaskFileReferencePath(hTask));
    AddAttribute(pNode, "TaskColor", FormatDouble(static_cast<double>(pTree->GetTaskColor(hTask))));
    AddAttribute(pNode, "TaskPercentDone", FormatInt(pTree->GetTaskPercentDone(hTask, FALSE)));
    // Where the icon cannot show the priority exactly, the importer finds it here.
    if (nIconPriority != nPriority)
        AddAttribute(pNode, "TaskPriority", FormatInt(nPriority));
    // The unit of a time beside it, where it is not the import's default 0.
    AddAttribute(pNode, "TaskTimeEstimate", FormatDouble(pTree->GetTaskTimeEstimate(hTask, nUnits, FALSE)));
    if (nUnits != 0)
        AddAttribute(pNode, "TaskTimeEstimateUnits", FormatInt(nUnits));
    nUnits = 0;
    AddAttribute(pNode, "TaskTimeSpent", FormatDouble(pTree->GetTaskTimeSpent(hTask, nUnits, FALSE)));
    if (nUnits != 0)
        AddAttribute(pNode, "TaskTimeSpentUnits", FormatInt(nUnits));
    AddAttribute(pNode, "TaskDueDate", FormatInt(pTree->GetTaskDueDate(hTask, FALSE)));
    AddAttribute(pNode, "TaskStartDate", FormatInt(pTree->GetTaskStartDate(hTask)));
    // The done date of its own: MODIFIED is the last change, and may be unset.
    if (tDone != 0)
        AddAttribute(pNode, "TaskDoneDate", FormatInt(tDone));
    AddAttribute(pNode, "TaskPosition", FormatInt(pTree->GetTaskPosition(hTask)));
    AddAttribute(pNode, "TaskFlag", FormatInt(pTree->IsTaskFlagged(hTask)));
    AddAttribute(pNode, "TaskCreatedBy", pTree->GetTaskCreatedBy(hTask));
    AddAttribute(pNode, "TaskCreationDate", FormatInt(pTree->GetTaskCreationDate(hTask)));
    AddAttribute(pNode, "TaskRisk", FormatInt(pTree->GetTaskRisk(hTask, FALSE)));
    AddAttribute(pNode, "TaskExternalID", pTree->GetTaskExternalID(hTask));
    AddAttribute(pNode, "TaskCost", FormatDouble(pTree->GetTaskCost(hTask, FALSE)));

    int nRegularity = 0;
    DWORD dwSpecific1 = 0, dwSpecific2 = 0;
    BOOL bRecalcFromDue = FALSE;
    pTree->GetTaskRecurrence(hTask, nRegularity, dwSpecific1, dwSpecific2, bRecalcFromDue);
    AddAttribute(pNode, "nRegularity", FormatInt(nRegularity));
    AddAttribute(pNode, "dwSpecific1", FormatInt(static_cast<int>(dwSpecific1)));
    AddAttribute(pNode, "dwSpecific2", FormatInt(static_cast<int>(dwSpecific2)));
    AddAttribute(pNode, "bRecalcFromDue", FormatInt(bRecalcFromDue));
    AddAttribute(pNode, "TaskVersion", pTree->GetTaskVersion(hTask));

    // The host's id, so that a dependency in the map can name its task; the import gives the
    // task a new id and the dependency follows it.
    AddAttribute(pNode, "TaskID", std::to_string(pTree->GetTaskID(hTask)));
    const std::string sDepends = Text(pTree->GetTaskAttribute(hTask, "DEPENDS"));
    if (!sDepends.empty())
        AddAttribute(pNode, "TaskDependency", sDepends);
    // One attribute per person, in the task's order.
    if (pPeople) {
        const int nPeople = pPeople->GetTaskAllocatedToCount(hTask);
        for (int i = 0; i < nPeople; ++i)
            AddAttribute(pNode, "TaskAllocatedTo", pPeople->GetTaskAllocatedTo(hTask, i));
    }

    if (nDepth == 0) {
        pNode->AddItem("POSITION", g_bNextSideRight ? "right" : "left", XIT_ATTRIBUTE);
        g_bNextSideRight = !g_bNextSideRight;
    }
    return pNode;
}
