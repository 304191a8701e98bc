#include "FreeMindExporter.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FreeMindIdentity.h"
#include "FreeMindNote.h"
#include "XmlStreamWriter.h"

namespace {

// The one piece of state that outlives an export: the side of the next top-level node (true =
// "right"), shared by all exporters of the loaded library and never reset, so sides alternate
// across exports.
bool g_bNextSideRight = true;

const char* Text(const char* sz) { return sz ? sz : ""; }

void AddAttribute(CXmlStreamWriter& w, const char* szName, std::string_view sValue)
{
    w.StartElement("attribute");
    w.AddAttribute("NAME", szName);
    w.AddAttribute("VALUE", sValue);
    w.EndElement();
}

void AddAttribute(CXmlStreamWriter& w, const char* szName, const char* szValue)
{
    AddAttribute(w, szName, std::string_view(Text(szValue)));
}

void AddAttribute(CXmlStreamWriter& w, const char* szName, const std::string& sValue)
{
    AddAttribute(w, szName, std::string_view(sValue));
}

void AddIcon(CXmlStreamWriter& w, const std::string& sBuiltin)
{
    w.StartElement("icon");
    w.AddAttribute("BUILTIN", sBuiltin);
    w.EndElement();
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
void AddNote(CXmlStreamWriter& w, const std::string& sComments)
{
    w.StartElement("richcontent");
    w.AddAttribute("TYPE", "NOTE");
    w.StartElement("html");
    w.AddTextElement("head", "");
    w.StartElement("body");
    for (const std::string& sParagraph : GetNoteParagraphs(sComments))
        w.AddTextElement("p", sParagraph);
    w.EndElement();
    w.EndElement();
    w.EndElement();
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

    // The map is written as the tree is walked.
    CXmlStreamWriter writer;
    // FreeMind and Freeplane recognise a map only by a file that starts with <map version=";
    // FreeMind reads every map as UTF-8, so only ASCII reads the same everywhere.
    writer.SetWriteDeclaration(FALSE);
    writer.SetSaveEncoding(XE_ASCII);
    // Both programs drop a TEXT or VALUE written as a child element.
    writer.SetMaxAttributeLength(INT_MAX);
    return writer.Save(szDestPath, [&](CXmlStreamWriter& w) {
        w.StartElement("map");
        w.AddAttribute("version", "1.0.1");
        w.StartElement("node");
        w.AddAttribute("TEXT", Text(pSource->GetProjectName()));
        w.StartElement("hook");
        w.AddAttribute("NAME", "accessories/plugins/AutomaticLayout.properties");
        w.EndElement();
        w.StartElement("attribute_registry");
        w.AddAttribute("SHOW_ATTRIBUTES", "hide");
        w.EndElement();

        // The people of a task are in the host's second version of the tree only.
        void* pInterface = nullptr;
        pSource->QueryInterface(IID_ITaskTreeEx2, &pInterface);
        if (!ExportTask(pSource, static_cast<ITaskTreeEx2*>(pInterface), pSource->GetFirstTask(0), w))
            return false;
        w.EndElement();
        w.EndElement();
        return w.IsOk();
    }) != FALSE;
} catch (...) {
    // Nothing may leave the library: memory running out (or anything else) is a failure.
    return false;
}

bool CFreeMindExporter::ExportTask(ITaskTree* pTree, ITaskTreeEx2* pPeople, TaskHandle hTask, CXmlStreamWriter& w)
{
    // The same walk as one recursion per child and per sibling, with the host called in the same
    // order, but on a stack of its own: 100,000 siblings or a deep tree must not exhaust ours.
    // Every level but the first is inside the node of the task before it, which ends with it.
    struct Level {
        TaskHandle hTask;
        int nDepth;
        bool bWritten;
    };
    std::vector<Level> stack;
    stack.push_back({hTask, 0, false});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.hTask == 0) {
            stack.pop_back();
            if (!stack.empty())
                w.EndElement();
        } else if (!level.bWritten) {
            level.bWritten = true;
            WriteTaskNode(pTree, pPeople, level.hTask, level.nDepth, w);
            if (!w.IsOk())
                return false;
            const int nChildDepth = level.nDepth + 1;
            const TaskHandle hChild = pTree->GetFirstTask(level.hTask);
            stack.push_back({hChild, nChildDepth, false});
        } else {
            level.hTask = pTree->GetNextTask(level.hTask);
            level.bWritten = false;
        }
    }
    return true;
}

void CFreeMindExporter::WriteTaskNode(ITaskTree* pTree, ITaskTreeEx2* pPeople, TaskHandle hTask, int nDepth,
                                      CXmlStreamWriter& w)
{
    w.StartElement("node");
    w.AddAttribute("TEXT", Text(pTree->GetTaskTitle(hTask)));

    // FreeMind's own times, in milliseconds. Freeplane gives a node without CREATED the moment
    // it opens the map, so the creation date is written where there is one.
    const time32_t tCreated = pTree->GetTaskCreationDate(hTask);
    if (tCreated != 0)
        w.AddAttribute("CREATED", FormatMilliseconds(tCreated));
    w.AddAttribute("MODIFIED", FormatMilliseconds(pTree->GetTaskLastModified(hTask)));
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
        w.AddAttribute("COLOR", szColor);
    }

    // A top-level node's side; the next one goes to the other side once this one is written.
    if (nDepth == 0)
        w.AddAttribute("POSITION", g_bNextSideRight ? "right" : "left");

    const int nPriority = pTree->GetTaskPriority(hTask, FALSE);
    const time32_t tDone = pTree->GetTaskDoneDate(hTask);
    if (tDone != 0)
        AddIcon(w, "button_ok");
    const int nIconPriority = PriorityIcon(nPriority);
    if (nIconPriority != 0)
        AddIcon(w, "full-" + FormatInt(nIconPriority));

    std::string sComments = Text(pTree->GetTaskComments(hTask));
    if (!sComments.empty()) {
        AddNote(w, sComments);
        AddAttribute(w, "Comments", sComments);
    }

    int nUnits = 0;
    AddAttribute(w, "TaskStatus", pTree->GetTaskStatus(hTask));
    AddAttribute(w, "TaskFileReferencePath", pTree->GetTaskFileReferencePath(hTask));
    AddAttribute(w, "TaskColor", FormatDouble(static_cast<double>(pTree->GetTaskColor(hTask))));
    AddAttribute(w, "TaskPercentDone", FormatInt(pTree->GetTaskPercentDone(hTask, FALSE)));
    // Where the icon cannot show the priority exactly, the importer finds it here.
    if (nIconPriority != nPriority)
        AddAttribute(w, "TaskPriority", FormatInt(nPriority));
    // The unit of a time beside it, where it is not the import's default 0.
    AddAttribute(w, "TaskTimeEstimate", FormatDouble(pTree->GetTaskTimeEstimate(hTask, nUnits, FALSE)));
    if (nUnits != 0)
        AddAttribute(w, "TaskTimeEstimateUnits", FormatInt(nUnits));
    nUnits = 0;
    AddAttribute(w, "TaskTimeSpent", FormatDouble(pTree->GetTaskTimeSpent(hTask, nUnits, FALSE)));
    if (nUnits != 0)
        AddAttribute(w, "TaskTimeSpentUnits", FormatInt(nUnits));
    AddAttribute(w, "TaskDueDate", FormatInt(pTree->GetTaskDueDate(hTask, FALSE)));
    AddAttribute(w, "TaskStartDate", FormatInt(pTree->GetTaskStartDate(hTask)));
    // The done date of its own: MODIFIED is the last change, and may be unset.
    if (tDone != 0)
        AddAttribute(w, "TaskDoneDate", FormatInt(tDone));
    AddAttribute(w, "TaskPosition", FormatInt(pTree->GetTaskPosition(hTask)));
    AddAttribute(w, "TaskFlag", FormatInt(pTree->IsTaskFlagged(hTask)));
    AddAttribute(w, "TaskCreatedBy", pTree->GetTaskCreatedBy(hTask));
    AddAttribute(w, "TaskCreationDate", FormatInt(pTree->GetTaskCreationDate(hTask)));
    AddAttribute(w, "TaskRisk", FormatInt(pTree->GetTaskRisk(hTask, FALSE)));
    AddAttribute(w, "TaskExternalID", pTree->GetTaskExternalID(hTask));
    AddAttribute(w, "TaskCost", FormatDouble(pTree->GetTaskCost(hTask, FALSE)));

    int nRegularity = 0;
    DWORD dwSpecific1 = 0, dwSpecific2 = 0;
    BOOL bRecalcFromDue = FALSE;
    pTree->GetTaskRecurrence(hTask, nRegularity, dwSpecific1, dwSpecific2, bRecalcFromDue);
    AddAttribute(w, "nRegularity", FormatInt(nRegularity));
    AddAttribute(w, "dwSpecific1", FormatInt(static_cast<int>(dwSpecific1)));
    AddAttribute(w, "dwSpecific2", FormatInt(static_cast<int>(dwSpecific2)));
    AddAttribute(w, "bRecalcFromDue", FormatInt(bRecalcFromDue));
    AddAttribute(w, "TaskVersion", pTree->GetTaskVersion(hTask));

    // The host's id, so that a dependency in the map can name its task; the import gives the
    // task a new id and the dependency follows it.
    AddAttribute(w, "TaskID", std::to_string(pTree->GetTaskID(hTask)));
    const std::string sDepends = Text(pTree->GetTaskAttribute(hTask, "DEPENDS"));
    if (!sDepends.empty())
        AddAttribute(w, "TaskDependency", sDepends);
    // One attribute per person, in the task's order.
    if (pPeople) {
        const int nPeople = pPeople->GetTaskAllocatedToCount(hTask);
        for (int i = 0; i < nPeople; ++i)
            AddAttribute(w, "TaskAllocatedTo", pPeople->GetTaskAllocatedTo(hTask, i));
    }

    if (nDepth == 0)
        g_bNextSideRight = !g_bNextSideRight;
}
