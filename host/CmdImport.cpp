// taskhost import PLUGIN [IN] [-o TASKS.json]: a file (or, for an importer that reads none, its
// own source) read by a plug-in's importer into a fresh task list.
#include <iostream>
#include <memory>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "HostCommands.h"
#include "IniProfile.h"
#include "OkAtOnceDriver.h"
#include "TaskConversion.h"
#include "TaskListFile.h"
#include "TerminalWindowDriver.h"

namespace {

// The Outlook importer's option, which --remove and --keep set before the import.
constexpr char kOutlookSection[] = "Importers\\Outlook";
constexpr char kOutlookRemoveEntry[] = "RemoveOutlookTasks";

// Without a terminal and without --yes: a dialog is not shown (and so cancelled at once), so
// that the host can refuse instead of waiting for input no one gives. Message boxes still go to
// the error stream.
class CNoDialogDriver : public COkAtOnceDriver {
public:
    using COkAtOnceDriver::COkAtOnceDriver;
    void DialogOpened(HWND /*hDlg*/) override { m_bRefused = true; }
    bool NextInput(HWND /*hDlg*/) override { return false; }
    bool Refused() const { return m_bRefused; }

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
        if (!m_profile.Path().empty())
            platform::SetAppProfileStorage(&m_profile);
        // --yes answers with OK at once; a person at a terminal chooses there; else no dialog.
        if (options.bYes) {
            m_pDriver = std::make_unique<COkAtOnceDriver>(err);
        } else if (CTerminalWindowDriver::Available()) {
            m_pTerminal = new CTerminalWindowDriver();
            m_pDriver.reset(m_pTerminal);
        } else {
            m_pNoDialog = new CNoDialogDriver(err);
            m_pDriver.reset(m_pNoDialog);
        }
        platform::SetWindowDriver(m_pDriver.get());
        if (options.sFrom)
            platform::SetAutomationServerParameter("Outlook.Application", options.sFrom->c_str());
    }
    ~CImportServices()
    {
        platform::SetWindowDriver(nullptr);
        platform::SetAppProfileStorage(nullptr);
        platform::SetAutomationServerParameter("Outlook.Application", nullptr);
    }
    CImportServices(const CImportServices&) = delete;
    CImportServices& operator=(const CImportServices&) = delete;

    CIniProfile& Profile() { return m_profile; }

    // Gives the terminal back before the host writes its output.
    void EndScreen()
    {
        if (m_pTerminal)
            m_pTerminal->EndScreen();
    }
    // Throws the reason when the plug-in's dialog could not be shown or was cancelled.
    void CheckDialog(const std::string& sPlugin) const
    {
        if (m_pNoDialog && m_pNoDialog->Refused())
            throw CUsageError(sPlugin +
                              " needs a terminal for its task selection dialog; use --yes to take all tasks");
        if (m_pTerminal && !m_pTerminal->ScreenError().empty())
            throw CUsageError(sPlugin + " cannot show its dialog: " + m_pTerminal->ScreenError() +
                              "; use --yes to take all tasks");
        if (m_pTerminal && m_pTerminal->Cancelled())
            throw CHostError("the import was cancelled");
    }

private:
    CIniProfile m_profile;
    std::unique_ptr<platform::IWindowDriver> m_pDriver;
    CTerminalWindowDriver* m_pTerminal = nullptr;
    CNoDialogDriver* m_pNoDialog = nullptr;
};

}  // namespace

int CmdImport(const CommandArgs& args, const ImportOptions& options, std::ostream& out)
{
    if (args.empty() || args.size() > 2)
        throw CUsageError("import takes a plug-in and an input file");
    CImportServices services(options, std::cerr);
    if (options.bRemoveOutlookTasks) {
        if (services.Profile().Path().empty())
            throw CHostError("no configuration folder for the profile: set HOME or TASKHOST_CONFIG_DIR");
        if (!platform::WriteProfileInt(kOutlookSection, kOutlookRemoveEntry, *options.bRemoveOutlookTasks ? 1 : 0))
            throw CHostError("cannot store the option: " + services.Profile().WriteError());
    }
    CHostTaskTree tree;
    try {
        ImportWithPlugin(args[0], args.size() == 2 ? args[1] : std::string(), tree);
    } catch (const CHostError&) {
        services.EndScreen();
        services.CheckDialog(args[0]);
        throw;
    }
    services.EndScreen();
    services.CheckDialog(args[0]);
    if (!services.Profile().WriteError().empty())
        std::cerr << "taskhost: warning: the profile was not saved: " << services.Profile().WriteError() << "\n";
    if (options.sOutput) {
        SaveTaskListFile(tree, *options.sOutput);
        out << "wrote " << *options.sOutput << " (" << TaskCountText(tree) << ")\n";
    } else {
        out << WriteTaskList(tree);
    }
    return 0;
}
