// taskhost import PLUGIN [IN] [-o TASKS.json | --into TASKS.json [--dry-run]] [--remove|--keep] on
// Windows: a file (or, for an importer that reads none, its own source) read by a plug-in's
// importer into a fresh task list, which is printed, written, or added to an existing list. A
// plug-in's dialog is a window of the system's; the host keeps its profile in taskhost.ini and
// offers it to the plug-ins (AppProfile.h), and commits the removals the Outlook server holds
// back once the tasks are written. The dialog drivers, the visual-styles switch and the stand-in
// server's --from are the Linux build's (cli/CmdImport.cpp); their options are refused here.
#include <iostream>
#include <optional>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "CodePage.h"
#include "File.h"
#include "HostCommands.h"
#include "IniProfile.h"
#include "Progress.h"
#include "TaskConversion.h"
#include "TaskListFile.h"
#include "TaskListMerge.h"

namespace {

// The Outlook importer's option, which --remove and --keep set before the import, and its server.
constexpr char kOutlookSection[] = "Importers\\Outlook";
constexpr char kOutlookRemoveEntry[] = "RemoveOutlookTasks";
constexpr char kOutlookProgID[] = "Outlook.Application";

// The host's profile, offered to the plug-ins for the length of the import.
class CProfileService {
public:
    CProfileService() : m_profile(HostConfigDir().empty() ? std::string() : HostConfigDir() + "/taskhost.ini")
    {
        if (!m_profile.Path().empty())
            platform::SetAppProfileStorage(&m_profile);
    }
    ~CProfileService() { platform::SetAppProfileStorage(nullptr); }
    CProfileService(const CProfileService&) = delete;
    CProfileService& operator=(const CProfileService&) = delete;
    CIniProfile& Profile() { return m_profile; }

private:
    CIniProfile m_profile;
};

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

// The removals the Outlook server holds back: committed once the imported tasks are written,
// cancelled in every other case (a failure, a dry run).
class CHeldBackRemovals {
public:
    CHeldBackRemovals() = default;
    ~CHeldBackRemovals()
    {
        if (!m_bDone)
            platform::CancelAutomationChanges(kOutlookProgID);
    }
    CHeldBackRemovals(const CHeldBackRemovals&) = delete;
    CHeldBackRemovals& operator=(const CHeldBackRemovals&) = delete;

    std::size_t Cancel()
    {
        m_bDone = true;
        return platform::CancelAutomationChanges(kOutlookProgID);
    }
    void Commit(std::ostream& info, const std::string& sOutput)
    {
        m_bDone = true;
        platform::AutomationChangeReport report;
        const HRESULT hr = platform::CommitAutomationChanges(kOutlookProgID, report);
        const std::string sSource = report.sSource.empty() ? std::string("the source") : report.sSource;
        if (FAILED(hr))
            throw CHostError("the imported tasks could not be removed from " + sSource +
                             " (the server failed); they all stayed in it and are in " + sOutput + " too");
        if (!report.done.empty()) {
            ProgressClear();
            info << "removed " << TaskCountWords(report.done.size()) << " from " << sSource << "\n";
        }
        if (report.notDone.empty())
            return;
        ProgressClear();
        for (const auto& [sTask, sWhy] : report.notDone)
            std::cerr << "taskhost: warning: " << sSource << ": \"" << ShownText(sTask)
                      << "\" stayed in it: " << ShownText(sWhy) << "\n";
        throw CHostError(TaskCountWords(report.notDone.size()) + " of " +
                         std::to_string(report.notDone.size() + report.done.size()) + " stayed in " + sSource +
                         " (named above); all imported tasks are in " + sOutput);
    }

private:
    bool m_bDone = false;
};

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
    const char* szOption = options.sPicture  ? "--picture"
                           : options.bWindow ? "--window"
                           : options.sLook   ? "--look"
                           : options.sFrom   ? "--from"
                           : options.bYes    ? "--yes"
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
    if (options.bDryRun && options.bRemoveOutlookTasks.value_or(false))
        throw CUsageError("--dry-run removes nothing: it does not go with --remove");
    // Whatever ends the run before the commit below cancels the removals the server holds back.
    CHeldBackRemovals removals;
    CProfileService profile;
    if (options.bRemoveOutlookTasks) {
        if (profile.Profile().Path().empty())
            throw CHostError("no configuration folder for the profile: set TASKHOST_CONFIG_DIR");
        if (!platform::WriteProfileInt(kOutlookSection, kOutlookRemoveEntry, *options.bRemoveOutlookTasks ? 1 : 0))
            throw CHostError("cannot store the option: " + profile.Profile().WriteError());
    }
    CHostTaskTree tree;
    ImportWithPlugin(args[0], args.size() == 2 ? args[1] : std::string(), tree);
    if (!profile.Profile().WriteError().empty())
        std::cerr << "taskhost: warning: the profile was not saved: " << profile.Profile().WriteError() << "\n";
    std::string sWritten;
    if (intoTree) {
        AddImportedTasks(tree, *intoTree, *options.sInto, options, out);
        sWritten = *options.sInto;
    } else if (options.sOutput) {
        SaveTasks(tree, *options.sOutput);
        ProgressClear();
        if (!options.bQuiet)
            out << "wrote " << *options.sOutput << " (" << TaskCountText(tree) << ")\n";
        sWritten = *options.sOutput;
    } else {
        std::string sJson = TaskListText(tree, "standard output");
        ProgressClear();
        out << sJson;
        out.flush();
        sWritten = "standard output";
    }
    // Only what is written may leave its source; a dry run writes nothing.
    if (options.bDryRun) {
        removals.Cancel();
        return 0;
    }
    removals.Commit(intoTree || options.sOutput ? out : std::cerr, sWritten);
    return 0;
}
