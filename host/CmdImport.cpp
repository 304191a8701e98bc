// taskhost import PLUGIN [IN] [-o TASKS.json]: a file (or, for an importer that reads none, its
// own source) read by a plug-in's importer into a fresh task list.
#include <iostream>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "HostCommands.h"
#include "IniProfile.h"
#include "OkAtOnceDriver.h"
#include "TaskConversion.h"
#include "TaskListFile.h"

namespace {

// The Outlook importer's option, which --remove and --keep set before the import.
constexpr char kOutlookSection[] = "Importers\\Outlook";
constexpr char kOutlookRemoveEntry[] = "RemoveOutlookTasks";

// The process-wide services a plug-in meets during one import: the host's profile and the
// window driver its dialogs run on. Put back as they were afterwards.
class CImportServices {
public:
    CImportServices(const ImportOptions& options, std::ostream& err)
        : m_profile(HostConfigDir().empty() ? std::string() : HostConfigDir() + "/taskhost.ini"), m_driver(err)
    {
        if (!m_profile.Path().empty())
            platform::SetAppProfileStorage(&m_profile);
        // Until a terminal driver exists, a dialog is answered with OK also without --yes.
        (void)options.bYes;
        platform::SetWindowDriver(&m_driver);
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

private:
    CIniProfile m_profile;
    COkAtOnceDriver m_driver;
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
    ImportWithPlugin(args[0], args.size() == 2 ? args[1] : std::string(), tree);
    if (!services.Profile().WriteError().empty())
        std::cerr << "taskhost: warning: the profile was not saved: " << services.Profile().WriteError() << "\n";
    if (options.sOutput) {
        SaveTasks(tree, *options.sOutput);
        out << "wrote " << *options.sOutput << " (" << TaskCountText(tree) << ")\n";
    } else {
        out << TaskListText(tree, "standard output");
    }
    return 0;
}
