// A plug-in for the host's black-box tests. Its behaviour is chosen by TASKCONV_TESTCONV_MODE:
//   (unset)     Export writes "codepage=N" (the code page the plug-in runs under) and one title
//               per line; Import makes one top-level task per line of the file.
//   fail        Export writes a partial file, then returns false; Import adds a task, returns false.
//   throw       Export and Import throw.
//   term, kill  Export writes a partial file, then the process gets SIGTERM or SIGKILL.
//   nomem       Export and Import throw std::bad_alloc.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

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
        while (std::getline(in, sLine))
            if (!pDest->NewTask(sLine.c_str(), 0))
                return false;
        return true;
    }
    virtual ~CTestImporter() = default;
};

}  // namespace

TASKCONV_EXPORT int GetInterfaceVersion() { return TASKCONV_INTERFACE_VERSION; }
TASKCONV_EXPORT ITaskExporter* CreateExportInterface() { return new (std::nothrow) CTestExporter; }
TASKCONV_EXPORT ITaskImporter* CreateImportInterface() { return new (std::nothrow) CTestImporter; }
