// A plug-in for the host's black-box tests. Its behaviour is chosen by TASKCONV_TESTCONV_MODE:
//   (unset)     Export writes "codepage=N" (the code page the plug-in runs under) and one title
//               per line; Import makes one top-level task per line of the file.
//   fail        Export writes a partial file, then returns false; Import adds a task, returns false.
//   throw       Export and Import throw.
//   term, kill  Export writes a partial file, then the process gets SIGTERM or SIGKILL.
//   nomem       Export and Import throw std::bad_alloc.
//   tree        Import reads one task per line, two leading spaces per level of nesting, and
//               after a tab the task's dependency.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CodePage.h"
#include "TaskConverter.h"

namespace {

std::string Mode()
{
    const char* sz = std::getenv("TASKCONV_TESTCONV_MODE");
    return sz ? sz : "";
}

void WriteTitles(ITaskTree* pTree, TaskHandle hParent, std::ofstream& out)
{
    for (TaskHandle h = pTree->GetFirstTask(hParent); h; h = pTree->GetNextTask(h)) {
        out << pTree->GetTaskTitle(h) << "\n";
        WriteTitles(pTree, h, out);
    }
}

class CTestExporter : public ITaskExporter {
public:
    void Release() override { delete this; }
    const char* GetMenuText() const override { return "Test"; }
    const char* GetFileFilter() const override { return "Test Files (*.txt)|*.txt||"; }
    const char* GetDefaultExtension() const override { return "txt"; }
    bool Export(ITaskTree* pSource, const char* szDestPath) override
    {
        std::string sMode = Mode();
        if (sMode == "throw")
            throw std::runtime_error("test exporter threw");
        if (sMode == "nomem")
            throw std::bad_alloc();
        std::ofstream out(szDestPath, std::ios::binary | std::ios::trunc);
        out << "codepage=" << platform::GetACP() << "\n";
        if (sMode == "term" || sMode == "kill") {
            out.flush();
            std::raise(sMode == "term" ? SIGTERM : SIGKILL);
        }
        if (sMode == "fail")
            return false;
        WriteTitles(pSource, 0, out);
        return static_cast<bool>(out);
    }
    virtual ~CTestExporter() = default;
};

class CTestImporter : public ITaskImporter {
public:
    void Release() override { delete this; }
    const char* GetMenuText() const override { return "Test"; }
    const char* GetFileFilter() const override { return "Test Files (*.txt)|*.txt||"; }
    const char* GetDefaultExtension() const override { return "txt"; }
    bool Import(const char* szSourcePath, ITaskTree* pDest) override
    {
        std::string sMode = Mode();
        if (sMode == "throw")
            throw std::runtime_error("test importer threw");
        if (sMode == "nomem")
            throw std::bad_alloc();
        if (sMode == "fail") {
            pDest->NewTask("half", 0);
            return false;
        }
        std::ifstream in(szSourcePath, std::ios::binary);
        std::string sLine;
        if (sMode == "tree")
            return ImportTree(in, pDest);
        while (std::getline(in, sLine))
            if (!pDest->NewTask(sLine.c_str(), 0))
                return false;
        return true;
    }
    virtual ~CTestImporter() = default;

private:
    static bool ImportTree(std::ifstream& in, ITaskTree* pDest)
    {
        std::vector<TaskHandle> parents;  // parents[i]: the last task of level i
        std::string sLine;
        while (std::getline(in, sLine)) {
            std::size_t nLevel = 0;
            while (sLine.compare(2 * nLevel, 2, "  ") == 0)
                ++nLevel;
            if (nLevel > parents.size())
                return false;
            std::string sText = sLine.substr(2 * nLevel);
            std::string sDependency;
            if (std::size_t nTab = sText.find('\t'); nTab != std::string::npos) {
                sDependency = sText.substr(nTab + 1);
                sText.erase(nTab);
            }
            TaskHandle hTask = pDest->NewTask(sText.c_str(), nLevel ? parents[nLevel - 1] : 0);
            if (!hTask || (!sDependency.empty() && !pDest->SetTaskDependency(hTask, sDependency.c_str())))
                return false;
            parents.resize(nLevel);
            parents.push_back(hTask);
        }
        return true;
    }
};

}  // namespace

TASKCONV_EXPORT int GetInterfaceVersion() { return TASKCONV_INTERFACE_VERSION; }
TASKCONV_EXPORT ITaskExporter* CreateExportInterface() { return new (std::nothrow) CTestExporter; }
TASKCONV_EXPORT ITaskImporter* CreateImportInterface() { return new (std::nothrow) CTestImporter; }
