/*
 * Connects the commands to the plug-ins and to the host's own task-list files. An import or export
 * loads the library, checks its version, creates the converter and runs it on the host's tree.
 * Failures leave as CHostError or a class derived from it, and the derived class decides the exit
 * status. Exports go through a CReplacingFile, so a failed one does not touch the existing output.
 */
#include "TaskConversion.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "AsciiText.h"
#include "CodePage.h"
#include "HostCommands.h"
#include "HostError.h"
#include "PluginLibrary.h"
#include "ReplacingFile.h"
#include "TaskListFile.h"

namespace {

// A converter is foreign code: whatever it throws ends as a failure of this command.
template <typename Fn>
bool CallConverter(const std::string& sPlugin, const char* szWhat, Fn fn)
{
    // A false result is passed back for the caller to report; only exceptions are turned into
    // CHostError here.
    try {
        return fn();
    } catch (const std::exception& e) {
        throw CHostError(sPlugin + " failed during " + szWhat + ": " + e.what());
    } catch (...) {
        throw CHostError(sPlugin + " failed during " + szWhat + " with an unknown exception");
    }
}

}  // namespace

std::string PluginForFile(const std::string& sPath)
{
    // Only the last extension counts, in lower case: Plan.GAN gives .gan and so "ganttconv".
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
    // Lost characters do not stop the load; the tree is filled and the user is warned.
    if (LoadTaskListFile(sPath, tree).bLostCharacters)
        std::cerr << "taskhost: warning: " << sPath << ": some characters have no place in code page "
                  << platform::GetACP() << " and became '?'\n";
}

void ImportWithPlugin(const std::string& sPlugin, const std::string& sInput, CHostTaskTree& tree)
{
    CPluginLibrary library(sPlugin);
    library.RequireKnownVersion();
    if (!library.HasImporter())
        throw CHostError("plug-in " + sPlugin + " has no importer");
    // Declared after library, so it is destroyed before the library its code comes from.
    ImporterPtr pImporter = library.CreateImporter();
    if (!pImporter)
        throw CHostError("plug-in " + sPlugin + " could not create its importer");
    // An importer without a default extension reads no file (it takes its tasks elsewhere).
    if (pImporter->GetDefaultExtension()) {
        if (sInput.empty())
            throw CUsageError("import takes a plug-in and an input file");
        // Opened only to give a clear message with the system's reason; the importer gets the
        // path, not this stream.
        std::ifstream in(sInput, std::ios::binary);
        std::error_code ec;
        if (!in)
            throw CInputError("cannot read " + sInput + ": " + std::strerror(errno));
        // Opening a folder for reading can succeed on POSIX systems, so it needs its own test. The
        // error_code form keeps this test from throwing.
        if (std::filesystem::is_directory(sInput, ec))
            throw CInputError("cannot read " + sInput + ": it is a folder");
    }
    bool bOk = CallConverter(sPlugin, "import", [&] { return pImporter->Import(sInput.c_str(), &tree); });
    if (!bOk)
        throw CHostError(sPlugin + " could not import " + (sInput.empty() ? std::string("its tasks") : sInput) +
                         " (the converter reported failure)");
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
    // Made only once an exporter exists, so the earlier failures create no temporary file. If the
    // export throws or reports failure, its destructor removes the partial output.
    CReplacingFile file(sOutput);
    // The exporter sees the temporary path, which has the same extension as sOutput.
    bool bOk = CallConverter(sPlugin, "export", [&] { return pExporter->Export(&tree, file.TempPath().c_str()); });
    if (!bOk)
        throw CHostError(sPlugin + " could not export to " + sOutput + " (the converter reported failure)");
    file.Commit();
}

std::string TaskCountText(const CHostTaskTree& tree)
{
    // Only exactly 1 takes the singular, so an empty tree gives "0 tasks".
    std::size_t n = tree.TaskCount();
    return std::to_string(n) + (n == 1 ? " task" : " tasks");
}
