// taskhost import PLUGIN IN [-o TASKS.json | --into TASKS.json [--dry-run]] on Windows: a file
// read by a plug-in's importer into a fresh task list, which is printed, written, or added to an
// existing list. The dialog drivers, the visual-styles switch and the Outlook import's server
// and profile are the Linux build's (cli/CmdImport.cpp); their options are refused here.
#include <iostream>
#include <optional>

#include "CodePage.h"
#include "File.h"
#include "HostCommands.h"
#include "Progress.h"
#include "TaskConversion.h"
#include "TaskListFile.h"
#include "TaskListMerge.h"

namespace {

// The list --into names, read whole before the import.
void LoadMergeTarget(const std::string& sPath, CHostTaskTree& tree)
{
    // A text the code page cannot hold would come back as '?' when the list is written back.
    if (LoadTaskListFile(sPath, tree).bLostCharacters)
        throw CInputError(sPath + ": some characters have no place in code page " +
                          std::to_string(platform::GetACP()) +
                          " and would be lost when the list is written back (use --codepage 65001)");
}

// UTF-8 text as one line of the terminal: control characters (a task's text is foreign input)
// shown as '?'.
std::string ShownText(std::string s)
{
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
            c = '?';
    return s;
}

// A title in the system code page as one line of the terminal.
std::string ShownTitle(const std::string& sAnsi) { return ShownText(platform::AnsiToUtf8(sAnsi)); }

std::string TaskCountWords(std::size_t n) { return std::to_string(n) + (n == 1 ? " task" : " tasks"); }

void AddImportedTasks(const CHostTaskTree& imported, CHostTaskTree& target, const std::string& sInto,
                      const ImportOptions& options, std::ostream& out)
{
    CMergeResult result = MergeTasks(imported, target);
    if (!result.keptDependencies.empty()) {
        std::cerr << "taskhost: warning: " << sInto << ": " << TaskCountWords(result.keptDependencies.size())
                  << (result.keptDependencies.size() == 1 ? " depends" : " depend")
                  << " on an id that no imported task had; kept as "
                  << (result.keptDependencies.size() == 1 ? "it is" : "they are") << ":";
        for (std::size_t i = 0; i < result.keptDependencies.size() && i < 5; ++i)
            std::cerr << " \"" << ShownTitle(result.keptDependencies[i]) << "\"";
        std::cerr << (result.keptDependencies.size() > 5 ? " ...\n" : "\n");
    }
    // "3 tasks to plan.json, ids 8 to 10 (12 tasks in all)"
    std::string sSummary =
        (result.added.empty() ? std::string("no task") : TaskCountWords(result.added.size())) + " to " + sInto;
    if (!result.added.empty()) {
        sSummary += (result.added.size() == 1 ? ", id " : ", ids ") + std::to_string(result.added.front().nID);
        if (result.added.size() > 1)
            sSummary += " to " + std::to_string(result.added.back().nID);
    }
    sSummary += " (" + TaskCountWords(target.TaskCount()) + " in all)";
    if (options.bDryRun) {
        ProgressClear();
        out << "would add " << sSummary << (result.added.empty() ? "\n" : ":\n");
        for (const CMergedTask& task : result.added)
            out << std::string(2 * static_cast<std::size_t>(task.nDepth), ' ') << task.nID << " "
                << ShownTitle(task.sTitle) << "\n";
        return;
    }
    // Nothing imported, nothing to write: the list stays as it was, byte for byte.
    if (!result.added.empty())
        SaveTaskListFile(target, sInto);
    ProgressClear();
    if (!options.bQuiet)
        out << "added " << sSummary << "\n";
}

// Fails before the plug-in is loaded when the output cannot be written.
void CheckWritable(const std::string& sPath)
{
    DWORD nError = 0;
    if (!platform::CFile::CanWrite(sPath.c_str(), &nError))
        throw CHostError("cannot write " + sPath + ": system error " + std::to_string(nError));
}

}  // namespace

int CmdImport(const CommandArgs& args, const ImportOptions& options, std::ostream& out)
{
    if (args.empty() || args.size() > 2)
        throw CUsageError("import takes a plug-in and an input file");
    const char* szOption = options.sPicture              ? "--picture"
                           : options.bWindow             ? "--window"
                           : options.sLook               ? "--look"
                           : options.sFrom               ? "--from"
                           : options.bRemoveOutlookTasks ? (*options.bRemoveOutlookTasks ? "--remove" : "--keep")
                           : options.bYes                ? "--yes"
                                                         : nullptr;
    if (szOption)
        throw CUsageError(std::string(szOption) + " is not available in the Windows build of taskhost");
    std::optional<CHostTaskTree> intoTree;
    if (options.sInto) {
        LoadMergeTarget(*options.sInto, intoTree.emplace());
        if (!options.bDryRun)
            CheckWritable(*options.sInto);
    } else if (options.sOutput) {
        CheckWritable(*options.sOutput);
    }
    CHostTaskTree tree;
    ImportWithPlugin(args[0], args.size() == 2 ? args[1] : std::string(), tree);
    if (intoTree) {
        AddImportedTasks(tree, *intoTree, *options.sInto, options, out);
    } else if (options.sOutput) {
        SaveTasks(tree, *options.sOutput);
        ProgressClear();
        if (!options.bQuiet)
            out << "wrote " << *options.sOutput << " (" << TaskCountText(tree) << ")\n";
    } else {
        std::string sJson = TaskListText(tree, "standard output");
        ProgressClear();
        out << sJson;
    }
    return 0;
}
