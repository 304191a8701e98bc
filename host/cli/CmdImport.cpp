// taskhost import PLUGIN [IN] [-o TASKS.json | --into TASKS.json [--dry-run]]: a file (or, for
// an importer that reads none, its own source) read by a plug-in's importer into a fresh task
// list, which is printed, written, or added to an existing list.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "CodePage.h"
#include "DesktopDriver.h"
#include "HostCommands.h"
#include "IniProfile.h"
#include "OkAtOnceDriver.h"
#include "PluginLibrary.h"
#include "PictureDriver.h"
#include "Progress.h"
#include "TaskConversion.h"
#include "TaskListFile.h"
#include "TaskListMerge.h"
#include "TerminalWindowDriver.h"
#include "TerminalText.h"

namespace {

// The Outlook importer's option, which --remove and --keep set before the import.
constexpr char kOutlookSection[] = "Importers\\Outlook";
constexpr char kOutlookRemoveEntry[] = "RemoveOutlookTasks";
constexpr char kOutlookProgID[] = "Outlook.Application";

// Without a terminal and without --yes: a dialog is not shown (and so cancelled at once), so
// that the host can refuse instead of waiting for input no one gives. Message boxes still go to
// the error stream.
class CNoDialogDriver : public COkAtOnceDriver {
public:
    using COkAtOnceDriver::COkAtOnceDriver;
    void DialogOpened(HWND /*hDlg*/) override { m_bRefused = true; }
    bool NextInput(HWND /*hDlg*/) override { return false; }
    std::string CannotShowReason() const override
    {
        return m_bRefused ? "needs a terminal for its task selection dialog" : std::string();
    }

private:
    bool m_bRefused = false;
};

// The process-wide services a plug-in meets during one import: the host's profile and the
// window driver its dialogs run on. Put back as they were afterwards.
class CImportServices {
public:
    CImportServices(const ImportOptions& options, std::ostream& err)
        : m_profile(HostConfigDir().empty() ? std::string() : HostConfigDir() + "/taskhost.ini")
    {
        // The look is the visual-styles library's answer: classic lets it theme no controls of
        // this program, as an application that turns styles off for its controls does.
        if (options.sLook == "classic") {
            ::setenv("TASKCONV_UXTHEME_APPPROPS", "1", 1);
        } else if (options.sLook == "themed") {
            ::unsetenv("TASKCONV_UXTHEME_APPPROPS");
            ::unsetenv("TASKCONV_UXTHEME_ACTIVE");
        }
        // A picture or a desktop window when asked for; --yes answers with OK at once; a person
        // at a terminal chooses there; else no dialog.
        if (options.sPicture) {
            m_pPicture = new CPictureDriver(*options.sPicture, err);
            m_pDriver.reset(m_pPicture);
        } else if (options.bWindow) {
            DesktopDriverFactory pfnFactory = GetDesktopDriverFactory();
            if (!pfnFactory)
                throw CNoDialogError("this taskhost has no desktop window driver");
            m_pDriver = pfnFactory(err);
        } else if (options.bYes) {
            m_pDriver = std::make_unique<COkAtOnceDriver>(err);
        } else if (CTerminalWindowDriver::Available()) {
            m_pTerminal = new CTerminalWindowDriver();
            m_pDriver.reset(m_pTerminal);
        } else {
            m_pDriver = std::make_unique<CNoDialogDriver>(err);
        }
        if (!m_profile.Path().empty())
            platform::SetAppProfileStorage(&m_profile);
        // Dialogs are laid out with the metrics of their fonts, as they are drawn.
        platform::UseFontMetricsForDialogBaseUnits();
        platform::SetWindowDriver(m_pDriver.get());
        if (options.sFrom)
            platform::SetAutomationServerParameter("Outlook.Application", options.sFrom->c_str());
        // Code is loaded from what the registry names: a relative name, taken in the current
        // folder, is said aloud.
        if (const char* sz = std::getenv("TASKCONV_SERVER_REGISTRY"); sz && *sz && *sz != '/' && !options.bQuiet)
            err << "taskhost: the server registry " << EscapeForTerminal(sz) << " (TASKCONV_SERVER_REGISTRY) is "
                << EscapeForTerminal(platform::GetServerRegistryPath()) << "\n";
    }
    ~CImportServices()
    {
        platform::SetWindowDriver(nullptr);
        platform::SetDialogBaseUnitsProvider(nullptr);
        platform::SetAppProfileStorage(nullptr);
        platform::SetAutomationServerParameter("Outlook.Application", nullptr);
    }
    CImportServices(const CImportServices&) = delete;
    CImportServices& operator=(const CImportServices&) = delete;

    CIniProfile& Profile() { return m_profile; }
    CPictureDriver* Picture() { return m_pPicture; }

    // Gives the terminal back before the host writes its output.
    void EndScreen()
    {
        if (m_pTerminal)
            m_pTerminal->EndScreen();
    }
    // Throws the reason when the plug-in's dialog could not be shown or was cancelled: the same
    // words and status whichever driver ran it.
    void CheckDialog(const std::string& sPlugin) const
    {
        if (const std::string sWhy = m_pDriver->CannotShowReason(); !sWhy.empty())
            throw CNoDialogError(sPlugin + " " + sWhy + "; use --yes to take all tasks");
        if (m_pDriver->Cancelled())
            throw CHostError("the import was cancelled");
    }

private:
    CIniProfile m_profile;
    std::unique_ptr<CHostWindowDriver> m_pDriver;
    CPictureDriver* m_pPicture = nullptr;
    CTerminalWindowDriver* m_pTerminal = nullptr;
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
std::string ShownText(const std::string& s) { return EscapeForTerminal(s); }

// A title in the system code page as one line of the terminal.
std::string ShownTitle(const std::string& sAnsi) { return ShownText(platform::AnsiToUtf8(sAnsi)); }

std::string TaskCountWords(std::size_t n) { return std::to_string(n) + (n == 1 ? " task" : " tasks"); }

void AddImportedTasks(const CHostTaskTree& imported, CHostTaskTree& target, const std::string& sInto,
                      const ImportOptions& options, std::ostream& out)
{
    CMergeResult result = MergeTasks(imported, target);
    if (!result.keptDependencies.empty()) {
        std::cerr << "taskhost: warning: " << EscapeForTerminal(sInto) << ": "
                  << TaskCountWords(result.keptDependencies.size())
                  << (result.keptDependencies.size() == 1 ? " depends" : " depend")
                  << " on an id that no imported task had; kept as "
                  << (result.keptDependencies.size() == 1 ? "it is" : "they are") << ":";
        for (std::size_t i = 0; i < result.keptDependencies.size() && i < 5; ++i)
            std::cerr << " \"" << ShownTitle(result.keptDependencies[i]) << "\"";
        std::cerr << (result.keptDependencies.size() > 5 ? " ...\n" : "\n");
    }
    // "3 tasks to plan.json, ids 8 to 10 (12 tasks in all)"; with updates "..., ids 8 to 10,
    // and update(d) 2 tasks, ids 1, 4 (12 tasks in all)".
    const auto ids = [](const std::vector<CMergedTask>& tasks, bool bRange) {
        std::string s = (tasks.size() == 1 ? ", id " : ", ids ") + std::to_string(tasks.front().nID);
        if (bRange && tasks.size() > 1)
            return s + " to " + std::to_string(tasks.back().nID);
        for (std::size_t i = 1; i < tasks.size() && i < 10; ++i)
            s += ", " + std::to_string(tasks[i].nID);
        return tasks.size() > 10 ? s + ", ..." : s;
    };
    std::string sSummary = (result.added.empty() ? std::string("no task") : TaskCountWords(result.added.size())) +
                           " to " + EscapeForTerminal(sInto);
    if (!result.added.empty())
        sSummary += ids(result.added, true);
    std::string sUpdated;
    if (!result.updated.empty())
        sUpdated = " " + TaskCountWords(result.updated.size()) + ids(result.updated, false);
    const std::string sTotal = " (" + TaskCountWords(target.TaskCount()) + " in all)";
    if (options.bDryRun) {
        ProgressClear();
        out << "would add " << sSummary << (sUpdated.empty() ? "" : ", and update" + sUpdated) << sTotal
            << (result.added.empty() && result.updated.empty() ? "\n" : ":\n");
        // The imported tree's order; an updated task keeps its id and is marked.
        for (const CMergedTask& task : result.merged)
            out << std::string(2 * static_cast<std::size_t>(task.nDepth), ' ') << task.nID << " "
                << ShownTitle(task.sTitle) << (task.bUpdated ? " (updated)" : "") << "\n";
        return;
    }
    // Nothing new, nothing to write: the list stays as it was, byte for byte.
    if (result.bChanged)
        SaveTaskListFile(target, sInto);
    ProgressClear();
    if (!options.bQuiet)
        out << "added " << sSummary << (sUpdated.empty() ? "" : ", and updated" + sUpdated) << sTotal << "\n";
}

// The Outlook importer's server, the bundled stand-in installed beside taskhost unless the
// server registry file names another.
constexpr char kBundledServer[] = "outlookserver.so";

void UseBundledServerByDefault()
{
    const std::filesystem::path server = std::filesystem::path(CPluginLibrary::ExecutableDir()) / kBundledServer;
    std::error_code ec;
    if (std::filesystem::is_regular_file(server, ec))
        platform::SetDefaultAutomationServerLibrary(kOutlookProgID, server.c_str());
}

// A source as one word of a message: quoted when white space or a control character in it
// would not show.
std::string ShownSource(const std::string& sSource)
{
    bool bQuote = sSource.empty();
    std::string s;
    for (char c : sSource) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F)
            bQuote = true;
        s += u < 0x20 || u == 0x7F ? '?' : c;
    }
    return bQuote ? "\"" + s + "\"" : s;
}

// The source that --from names is looked at before anything opens: a source the user named
// that cannot give tasks is refused instead of ending as an empty import.
void CheckTaskSource(const std::string& sSource)
{
    std::string sWhy;
    const HRESULT hr = platform::CheckAutomationServerParameter(kOutlookProgID, sSource.c_str(), sWhy);
    if (hr == S_FALSE)
        throw CInputError("--from " + ShownSource(sSource) + ": " + sWhy);
    if (FAILED(hr)) {
        // The registry's own account names the file it could not use.
        if (const std::string sRegistryError = platform::GetAutomationRegistryError(); !sRegistryError.empty())
            throw CInputError("--from " + ShownSource(sSource) + ": no server for " + kOutlookProgID +
                              " to read it: " + sRegistryError);
        const std::string sRegistry = platform::GetServerRegistryPath();
        throw CInputError("--from " + ShownSource(sSource) + ": no server for " + kOutlookProgID + " to read it: " +
                          (hr == REGDB_E_CLASSNOTREG
                               ? std::string("the server registry ") + (sRegistry.empty() ? "" : sRegistry + " ") +
                                     "names none and " + kBundledServer + " is not installed beside taskhost"
                               : std::string("its library cannot be loaded")));
    }
}

// The Outlook importer's removals are held back by its server until the imported tasks are
// safely written; this commits them then and cancels them in every other case (a failure, a
// dry run, --yes without an explicit --remove).
class CHeldBackRemovals {
public:
    ~CHeldBackRemovals()
    {
        if (!m_bDone)
            platform::CancelAutomationChanges(kOutlookProgID);
    }
    CHeldBackRemovals() = default;
    CHeldBackRemovals(const CHeldBackRemovals&) = delete;
    CHeldBackRemovals& operator=(const CHeldBackRemovals&) = delete;

    // Answers how many removals the server held back and dropped.
    std::size_t Cancel()
    {
        m_bDone = true;
        return platform::CancelAutomationChanges(kOutlookProgID);
    }
    // Commits; info gets "removed N tasks from SOURCE". A removal that failed for some task names
    // each task that stayed and throws.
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
            info.flush();
        }
        if (report.notDone.empty())
            return;
        ProgressClear();
        for (const auto& [sTask, sWhy] : report.notDone)
            std::cerr << "taskhost: warning: " << EscapeForTerminal(sSource) << ": \"" << ShownText(sTask)
                      << "\" stayed in it: " << ShownText(sWhy) << "\n";
        throw CHostError(TaskCountWords(report.notDone.size()) + " of " +
                         std::to_string(report.notDone.size() + report.done.size()) + " stayed in " + sSource +
                         " (named above); all imported tasks are in " + sOutput);
    }

private:
    bool m_bDone = false;
};

// Fails before the plug-in is loaded when the output cannot be written: a missing folder, a
// folder that takes no file, a file that may not be written.
void CheckWritable(const std::string& sPath)
{
    struct stat st {};
    if (::stat(sPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw CHostError("cannot write " + sPath + ": it is a folder");
        if (::access(sPath.c_str(), W_OK) != 0)
            throw CHostError("cannot write " + sPath + ": " + std::strerror(errno));
        return;
    }
    if (errno != ENOENT)
        throw CHostError("cannot write " + sPath + ": " + std::strerror(errno));
    const std::size_t nSlash = sPath.rfind('/');
    const std::string sFolder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : sPath.substr(0, nSlash);
    if (::stat(sFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CHostError("cannot write " + sPath + ": " + std::strerror(ENOENT));
    if (::access(sFolder.c_str(), W_OK | X_OK) != 0)
        throw CHostError("cannot write " + sPath + ": " + std::strerror(errno));
}

// Standard output written and, where it is a file, on disk, before anything is removed.
void FlushStandardOutput(std::ostream& out)
{
    out.flush();
    if (&out == &std::cout) {
        if (std::fflush(stdout) != 0)
            out.setstate(std::ios::badbit);
        struct stat st {};
        if (out && ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(STDOUT_FILENO) != 0 &&
            errno != EINVAL)
            out.setstate(std::ios::badbit);
    }
    if (!out)
        throw CHostError("cannot write to standard output");
}

DesktopDriverFactory& Factory()
{
    static DesktopDriverFactory s_pfn = nullptr;
    return s_pfn;
}

}  // namespace

void SetDesktopDriverFactory(DesktopDriverFactory pfnFactory) { Factory() = pfnFactory; }
DesktopDriverFactory GetDesktopDriverFactory() { return Factory(); }

int CmdImport(const CommandArgs& args, const ImportOptions& options, std::ostream& out)
{
    if (args.empty() || args.size() > 2)
        throw CUsageError("import takes a plug-in and an input file");
    if (options.bDryRun && options.bRemoveOutlookTasks.value_or(false))
        throw CUsageError("--dry-run removes nothing: it does not go with --remove");
    // The list to add to is read first and the output checked: a missing or malformed list, or
    // an output that cannot be written, stops the run before a dialog asks the person anything.
    std::optional<CHostTaskTree> intoTree;
    if (options.sInto) {
        LoadMergeTarget(*options.sInto, intoTree.emplace());
        if (!options.bDryRun)
            CheckWritable(*options.sInto);
    } else if (options.sOutput && !options.sPicture) {
        CheckWritable(*options.sOutput);
    }
    // Whatever ends the run before the commit below cancels the removals the server holds back.
    CHeldBackRemovals removals;
    UseBundledServerByDefault();
    if (options.sFrom)
        CheckTaskSource(*options.sFrom);
    CImportServices services(options, std::cerr);
    if (options.bRemoveOutlookTasks) {
        if (services.Profile().Path().empty())
            throw CHostError("no configuration folder for the profile: set HOME or TASKHOST_CONFIG_DIR");
        if (!platform::WriteProfileInt(kOutlookSection, kOutlookRemoveEntry, *options.bRemoveOutlookTasks ? 1 : 0))
            throw CHostError("cannot store the option: " + services.Profile().WriteError());
    }
    CHostTaskTree tree;
    // The texts the automation boundary could not convert without loss, by task and field.
    std::vector<std::string> lostPlaces;
    platform::TakeTextConversionLoss();
    tree.SetTextObserver([&lostPlaces](TaskHandle hTask, const char* szField) {
        if (platform::TakeTextConversionLoss())
            lostPlaces.push_back("tasks[" + std::to_string(hTask - 1) + "]." + szField);
    });
    if (CPictureDriver* pPicture = services.Picture()) {
        // The dialog is cancelled once pictured, so the importer reports that it imported nothing.
        try {
            ImportWithPlugin(args[0], args.size() == 2 ? args[1] : std::string(), tree);
        } catch (const CHostError&) {
            // Expected once the picture is taken; a picture that failed is the error to report.
            if (!pPicture->Written() && pPicture->Error().empty())
                throw;
        }
        if (!pPicture->Error().empty())
            throw CHostError(pPicture->Error());
        if (!pPicture->Written())
            throw CHostError("the plug-in showed no dialog; no picture written");
        if (!options.bQuiet)
            out << "wrote " << EscapeForTerminal(*options.sPicture) << "\n";
        return 0;
    }
    try {
        ImportWithPlugin(args[0], args.size() == 2 ? args[1] : std::string(), tree);
    } catch (const CHostError&) {
        services.EndScreen();
        services.CheckDialog(args[0]);
        throw;
    }
    services.EndScreen();
    services.CheckDialog(args[0]);
    tree.SetTextObserver(nullptr);
    // A server that the registry names but that cannot be used gives no task list, not an empty one.
    if (const std::string sRegistryError = platform::GetAutomationRegistryError(); !sRegistryError.empty())
        throw CInputError(sRegistryError);
    if (!services.Profile().WriteError().empty())
        std::cerr << "taskhost: warning: the profile was not saved: "
                  << EscapeForTerminal(services.Profile().WriteError()) << "\n";
    if (!lostPlaces.empty()) {
        const std::string sSource = options.sFrom ? *options.sFrom : args[0];
        if (HostOptions().bStrict)
            throw CHostError(sSource + ": " + lostPlaces.front() +
                             ": some characters have no place in code page " + std::to_string(platform::GetACP()) +
                             " and became '?' (--strict refuses any loss); nothing was written or removed");
        ReportLostCharacters(sSource, lostPlaces, false);
    }
    std::string sWritten;
    if (intoTree) {
        AddImportedTasks(tree, *intoTree, *options.sInto, options, out);
        sWritten = *options.sInto;
    } else if (options.sOutput) {
        SaveTasks(tree, *options.sOutput);
        ProgressClear();
        if (!options.bQuiet)
            out << "wrote " << EscapeForTerminal(*options.sOutput) << " (" << TaskCountText(tree) << ")\n";
        sWritten = *options.sOutput;
    } else {
        std::string sJson = TaskListText(tree, "standard output");
        ProgressClear();
        out << sJson;
        sWritten = "standard output";
    }
    // Only what is written and synced may leave its source. A dry run writes nothing; with --yes
    // no one saw the dialog's option, so only an explicit --remove removes.
    if (options.bDryRun || (options.bYes && !options.bRemoveOutlookTasks.value_or(false))) {
        // The dialog's option asked for them (stored by an earlier run): say why they did not happen.
        if (const std::size_t nDropped = removals.Cancel()) {
            ProgressClear();
            std::cerr << "taskhost: note: the stored option asked to take " << TaskCountWords(nDropped)
                      << " out of the source; "
                      << (options.bDryRun ? "a dry run changes nothing" : "with --yes only --remove does that")
                      << ", so they stayed\n";
        }
        return 0;
    }
    if (!intoTree && !options.sOutput)
        FlushStandardOutput(out);
    // The removal is told of even under --quiet: it changed the source.
    removals.Commit(intoTree || options.sOutput ? out : std::cerr, sWritten);
    return 0;
}
