/*
 * Supplies the mind map tests with their data and runs the converters for them. BuildReferenceTree
 * adds five tasks in a fixed order, and tests address them by that position, so a new task belongs
 * at the end. ExportTo and ImportFrom each create a converter for a single call, and ImportText
 * writes its text to a file first and then goes through ImportFrom.
 */
#include "MindMapFixtures.h"

#include "FreeMindExporter.h"
#include "FreeMindImporter.h"

namespace mmtest {

std::string LongTitle()
{
    std::string s = "Long title ";
    // The loop stops at 11 + 899 * 10 = 9001 bytes, and the ending makes 9005, so a title cut
    // short also loses its " end".
    while (s.size() <= 9000)
        s += "0123456789";
    return s + " end";
}

void BuildReferenceTree(CRecordingTaskTree& tree)
{
    tree.ProjectName() = "Reisepl\xE4ne \x80 & <Co>";

    TaskHandle h1 = tree.Add("Plan the trip \xFC \"now\"");
    RecordedTask& t1 = tree.Task(h1);
    t1.comments = "First line\n\n  indented <b> & \"quoted\"\r\nlast  line ";
    t1.status = "Open";
    t1.fileRef = "C:\\trips\\plan.txt";
    t1.createdBy = "Ann";
    t1.externalId = "EXT-1";
    t1.version = "1.2";
    t1.color = 0x000000FF;
    t1.priority = 3;
    t1.percentDone = 40;
    t1.timeEstimate = 2.5;
    t1.timeEstimateUnits = 3;
    t1.timeSpent = 1.25;
    t1.timeSpentUnits = 2;
    t1.lastModified = 1233964800;
    t1.doneDate = 1233964800;
    t1.startDate = 1233878400;
    t1.dueDate = 1234051200;
    t1.creationDate = 1230768000;
    t1.position = 1;
    t1.flag = TRUE;
    t1.risk = 5;
    t1.cost = 99.95;
    t1.nRegularity = 2;
    t1.dwSpecific1 = 0xFFFFFFFF;
    t1.dwSpecific2 = 7;
    t1.bRecalcFromDue = TRUE;

    TaskHandle h2 = tree.Add("Book flights", h1);
    tree.Task(h2).priority = 7;
    tree.Task(h2).status = std::nullopt;
    tree.Task(h2).lastModified = 1700000000;
    TaskHandle h3 = tree.Add("Seats \xE9", h2);
    tree.Task(h3).priority = 10;

    TaskHandle h4 = tree.Add(LongTitle());
    tree.Task(h4).priority = -1;

    TaskHandle h5 = tree.Add("Done without priority");
    tree.Task(h5).doneDate = 1234567890;
    tree.Task(h5).comments = "x";
}

bool ExportTo(ITaskTree& tree, const std::string& sPath)
{
    ITaskExporter* pExporter = new CFreeMindExporter;
    bool bResult = pExporter->Export(&tree, sPath.c_str());
    // The converter is given up through Release, not delete, once its result is stored.
    pExporter->Release();
    return bResult;
}

bool ImportFrom(const std::string& sPath, ITaskTree& tree)
{
    ITaskImporter* pImporter = new CFreeMindImporter;
    bool bResult = pImporter->Import(sPath.c_str(), &tree);
    pImporter->Release();
    return bResult;
}

bool ImportText(const testpaths::ScratchDir& dir, const std::string& sMap, ITaskTree& tree)
{
    std::string sPath = dir.File("in.mm");
    testpaths::WriteFile(sPath, sMap);
    return ImportFrom(sPath, tree);
}

std::vector<std::string> AttributeValues(const std::string& sText, const std::string& sName)
{
    std::vector<std::string> values;
    // The leading space keeps NAME from matching the tail of a longer attribute name. For ID in
    // <node ID="7"> the match is at 5 and the value starts at 10. Values are returned as written,
    // with entities not decoded.
    std::string sKey = " " + sName + "=\"";
    for (size_t i = sText.find(sKey); i != std::string::npos; i = sText.find(sKey, i + 1)) {
        size_t nStart = i + sKey.size();
        values.push_back(sText.substr(nStart, sText.find('"', nStart) - nStart));
    }
    return values;
}

}  // namespace mmtest
