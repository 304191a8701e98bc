// taskhost import PLUGIN [IN] [-o TASKS.json]: a file (or, for an importer that reads none, its
// own source) read by a plug-in's importer into a fresh task list.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "AppProfile.h"
#include "AutomationRegistry.h"
#include "DesktopDriver.h"
#include "HostCommands.h"
#include "IniProfile.h"
#include "OkAtOnceDriver.h"
#include "PictureDriver.h"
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
        // The look is the visual-styles library's answer: classic lets it theme no controls of
        // this program, as an application that turns styles off for its controls does.
        if (options.sLook == "classic") {
            ::setenv("TASKCONV_UXTHEME_APPPROPS", "1", 1);
        } else if (options.sLook == "themed") {
            ::unsetenv("TASKCONV_UXTHEME_APPPROPS");
            ::unsetenv("TASKCONV_UXTHEME_ACTIVE");
        }
        if (options.sPicture) {
            m_pPicture = std::make_unique<CPictureDriver>(*options.sPicture, err);
        } else if (options.bWindow) {
            DesktopDriverFactory pfnFactory = GetDesktopDriverFactory();
            if (!pfnFactory)
                throw CHostError("this taskhost has no desktop window driver");
            m_pWindow = pfnFactory(err);
        }
        if (!m_profile.Path().empty())
            platform::SetAppProfileStorage(&m_profile);
        // Dialogs are laid out with the metrics of their fonts, as they are drawn.
        platform::UseFontMetricsForDialogBaseUnits();
        // Without --window or --picture a dialog is answered with OK also without --yes.
        (void)options.bYes;
        platform::IWindowDriver* pDriver = &m_driver;
        if (m_pPicture)
            pDriver = m_pPicture.get();
        else if (m_pWindow)
            pDriver = m_pWindow.get();
        platform::SetWindowDriver(pDriver);
        if (options.sFrom)
            platform::SetAutomationServerParameter("Outlook.Application", options.sFrom->c_str());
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
    CPictureDriver* Picture() { return m_pPicture.get(); }

private:
    CIniProfile m_profile;
    COkAtOnceDriver m_driver;
    std::unique_ptr<CPictureDriver> m_pPicture;
    std::unique_ptr<platform::IWindowDriver> m_pWindow;
};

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
    CImportServices services(options, std::cerr);
    if (options.bRemoveOutlookTasks) {
        if (services.Profile().Path().empty())
            throw CHostError("no configuration folder for the profile: set HOME or TASKHOST_CONFIG_DIR");
        if (!platform::WriteProfileInt(kOutlookSection, kOutlookRemoveEntry, *options.bRemoveOutlookTasks ? 1 : 0))
            throw CHostError("cannot store the option: " + services.Profile().WriteError());
    }
    CHostTaskTree tree;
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
        out << "wrote " << *options.sPicture << "\n";
        return 0;
    }
    ImportWithPlugin(args[0], args.size() == 2 ? args[1] : std::string(), tree);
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
