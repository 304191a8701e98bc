#include "TaskConversion.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>

#include "AsciiText.h"
#include "CodePage.h"
#include "HostCommands.h"
#include "HostError.h"
#include "ImportDiagnosis.h"
#include "InputFile.h"
#include "PluginLibrary.h"
#include "ReplacingFile.h"
#include "TaskListFile.h"

namespace {

// A converter is foreign code: whatever it throws ends as a failure of this command.
template <typename Fn>
bool CallConverter(const std::string& sPlugin, const char* szWhat, Fn fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        throw CHostError(sPlugin + " ran out of memory during " + szWhat);
    } catch (const std::exception& e) {
        throw CHostError(sPlugin + " failed during " + szWhat + ": " + e.what());
    } catch (...) {
        throw CHostError(sPlugin + " failed during " + szWhat + " with an unknown exception");
    }
}

// How many texts that lost characters are named one by one before the rest are counted.
constexpr std::size_t kNamedLosses = 5;

}  // namespace

CHostOptions& HostOptions()
{
    static CHostOptions options;
    return options;
}

void ReportLostCharacters(const std::string& sFile, const std::vector<std::string>& places, bool bWriting)
{
    if (places.empty())
        return;
    const std::string sCodePage = std::to_string(platform::GetACP());
    const std::string sWhat = bWriting
                                  ? "some bytes are not valid in code page " + sCodePage + " and became U+FFFD"
                                  : "some characters have no place in code page " + sCodePage + " and became '?'";
    if (HostOptions().bStrict) {
        // A list that cannot be read without loss is unreadable input; a loss on the way out
        // is a failed conversion.
        if (!bWriting)
            throw CTaskListError(sFile, places.front(), sWhat + " (--strict refuses any loss)");
        throw CHostError(sFile + ": " + places.front() + ": " + sWhat + " (--strict refuses any loss)");
    }
    for (std::size_t i = 0; i < places.size() && i < kNamedLosses; ++i)
        std::cerr << "taskhost: warning: " << sFile << ": " << places[i] << ": " << sWhat << "\n";
    if (places.size() > kNamedLosses)
        std::cerr << "taskhost: warning: " << sFile << ": " << places.size() - kNamedLosses << " more "
                  << (places.size() - kNamedLosses == 1 ? "text" : "texts") << " lost characters the same way\n";
}

std::string TaskListText(const CHostTaskTree& tree, const std::string& sForName)
{
    std::vector<std::string> lost;
    std::string sText;
    try {
        sText = WriteTaskList(tree, &lost);
    } catch (const CTaskListError& e) {
        throw CHostError("cannot write " + sForName + e.what());
    }
    ReportLostCharacters(sForName, lost, true);
    return sText;
}

void SaveTasks(const CHostTaskTree& tree, const std::string& sPath)
{
    WriteFileReplacing(sPath, TaskListText(tree, sPath));
}

std::string PluginForFile(const std::string& sPath)
{
    std::string sExtension = platform::ToLowerAscii(std::filesystem::path(sPath).extension().string());
    if (sExtension == ".gan")
        return "ganttconv";
    if (sExtension == ".mm")
        return "mindmapconv";
    if (sExtension == ".json")
        return "";
    throw CHostError("cannot tell the format of " + sPath + ": use .gan, .mm or .json");
}

void LoadTasks(const std::string& sPath, CHostTaskTree& tree)
{
    ReportLostCharacters(sPath, LoadTaskListFile(sPath, tree, HostOptions().nMaxInputSize).lostPlaces, false);
}

void ImportWithPlugin(const std::string& sPlugin, const std::string& sInput, CHostTaskTree& tree)
{
    CPluginLibrary library(sPlugin);
    library.RequireKnownVersion();
    if (!library.HasImporter())
        throw CHostError("plug-in " + sPlugin + " has no importer");
    ImporterPtr pImporter = library.CreateImporter();
    if (!pImporter)
        throw CHostError("plug-in " + sPlugin + " could not create its importer");
    // An importer without a default extension reads no file (it takes its tasks elsewhere).
    // Any other gets the bytes the host read, once, from the file it checked.
    std::string sBytes;
    std::unique_ptr<CInputCopy> pCopy;
    const std::string sExpectedRoot = ExpectedDocumentElement(pImporter->GetDefaultExtension());
    if (pImporter->GetDefaultExtension()) {
        if (sInput.empty())
            throw CUsageError("import takes a plug-in and an input file");
        sBytes = ReadInputFile(sInput, HostOptions().nMaxInputSize);
        pCopy = std::make_unique<CInputCopy>(sBytes, sInput);
        // Not kept beside the converter's own copy: the host's look at a failed file reads
        // them back.
        std::string().swap(sBytes);
    }
    const char* szPath = pCopy ? pCopy->Path().c_str() : sInput.c_str();
    bool bOk = CallConverter(sPlugin, "import", [&] { return pImporter->Import(szPath, &tree); });
    if (!bOk && pCopy && !sExpectedRoot.empty())
        sBytes = pCopy->ReadBack();
    if (!bOk) {
        std::string sWhy = pCopy && !sExpectedRoot.empty() ? DiagnoseXmlImport(sBytes, sExpectedRoot) : "";
        throw CHostError(sPlugin + " could not import " + (sInput.empty() ? std::string("its tasks") : sInput) +
                         (sWhy.empty() ? " (the converter reported failure)" : ": " + sWhy));
    }
}

void ExportWithPlugin(const std::string& sPlugin, CHostTaskTree& tree, const std::string& sOutput)
{
    CPluginLibrary library(sPlugin);
    library.RequireKnownVersion();
    if (!library.HasExporter())
        throw CHostError("plug-in " + sPlugin + " has no exporter");
    ExporterPtr pExporter = library.CreateExporter();
    if (!pExporter)
        throw CHostError("plug-in " + sPlugin + " could not create its exporter");
    CReplacingFile file(sOutput);
    bool bOk = CallConverter(sPlugin, "export", [&] { return pExporter->Export(&tree, file.TempPath().c_str()); });
    if (!bOk) {
#ifndef _WIN32
        // A converter cannot say why; a file that reached the file-size limit tells.
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            file.WrittenSize() >= limit.rlim_cur)
            throw CHostError(sPlugin + " could not export to " + sOutput + ": " + std::strerror(EFBIG));
#endif
        throw CHostError(sPlugin + " could not export to " + sOutput + " (the converter reported failure)");
    }
    file.Commit();
}

std::string TaskCountText(const CHostTaskTree& tree)
{
    std::size_t n = tree.TaskCount();
    return std::to_string(n) + (n == 1 ? " task" : " tasks");
}
