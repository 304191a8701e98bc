// The command line of taskhost.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string_view>

#include "CodePage.h"
#include "HostCommands.h"
#include "ReplacingFile.h"
#include "TaskConversion.h"

namespace {

// The code page the host runs its plug-ins under unless told otherwise: UTF-8 loses no text.
constexpr unsigned kDefaultCodePage = platform::CP_UTF8;

const char* const kUsage =
    "Usage: taskhost [--codepage N] [--strict] [--max-input-size SIZE] COMMAND ARGUMENTS\n"
    "\n"
    "Loads task-list converter plug-ins and drives them with an in-memory task tree that is read\n"
    "from and written to JSON task-list files.\n"
    "\n"
    "Commands:\n"
    "  info PLUGIN                       what a plug-in offers: interface version, exporter and\n"
    "                                    importer with their menu text, file filter, extension\n"
    "  export PLUGIN TASKS.json OUT      write a task list to OUT with the plug-in's exporter\n"
    "  import PLUGIN IN [-o TASKS.json]  read IN with the plug-in's importer into a new task list\n"
    "                                    (printed on standard output without -o)\n"
    "  import outlooktasks [-o TASKS.json] [--yes] [--remove|--keep] [--from SOURCE]\n"
    "                                    the tasks of the Outlook task folder (no IN), from the\n"
    "                                    \"Outlook.Application\" server of the server registry;\n"
    "                                    SOURCE is the server's task source (a .json folder)\n"
    "  convert IN OUT                    import, then export, each side chosen by its extension:\n"
    "                                    .gan (ganttconv), .mm (mindmapconv), .json (task list)\n"
    "\n"
    "PLUGIN is a name (ganttconv, mindmapconv, outlooktasks), looked for next to taskhost, or the\n"
    "path of a plug-in library.\n"
    "\n"
    "Options:\n"
    "  --codepage N   the system ANSI code page the plug-ins and the host speak: 1250 to 1258,\n"
    "                 28591, 28605, 20127 or 65001 (UTF-8, the default)\n"
    "  --strict       fail when a text loses characters to the code page (a warning otherwise)\n"
    "  --max-input-size SIZE\n"
    "                 the largest input file read, in bytes, or with K, M or G (default 256M)\n"
    "  -o FILE        (import) write the task list to FILE\n"
    "  --yes          (import) answer the plug-in's dialog with OK (for now also the default)\n"
    "  --remove       (import) remove the imported tasks from Outlook (kept for later runs)\n"
    "  --keep         (import) keep them in Outlook (kept for later runs)\n"
    "  --from SOURCE  (import) where the Outlook server takes its tasks from\n"
    "  -h, --help     show this text\n"
    "\n"
    "An output file is replaced only when the whole conversion succeeded. Exit status: 0 on\n"
    "success, 1 on failure, 2 on a wrong command line.\n";

unsigned ParseCodePage(std::string_view s)
{
    unsigned n = 0;
    if (s.empty() || s.size() > 5)
        throw CUsageError("--codepage needs a number");
    for (char c : s) {
        if (c < '0' || c > '9')
            throw CUsageError("--codepage needs a number, not " + std::string(s));
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (!platform::IsValidCodePage(n))
        throw CUsageError("unknown code page " + std::string(s));
    return n;
}

// Bytes, or kibi-, mebi- or gibibytes with K, M or G; at least 1, at most 2^62.
std::uint64_t ParseSize(std::string_view s)
{
    const std::string sWhat = "--max-input-size needs a size such as 1000000, 512K, 64M or 2G";
    std::uint64_t nFactor = 1;
    if (!s.empty()) {
        switch (s.back()) {
        case 'k':
        case 'K':
            nFactor = std::uint64_t{1} << 10;
            break;
        case 'm':
        case 'M':
            nFactor = std::uint64_t{1} << 20;
            break;
        case 'g':
        case 'G':
            nFactor = std::uint64_t{1} << 30;
            break;
        default:
            break;
        }
        if (nFactor != 1)
            s.remove_suffix(1);
    }
    if (s.empty() || s.size() > 19)
        throw CUsageError(sWhat);
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            throw CUsageError(sWhat);
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    constexpr std::uint64_t kMax = std::uint64_t{1} << 62;
    if (n == 0 || n > kMax / nFactor)
        throw CUsageError(sWhat);
    return n * nFactor;
}

int Run(int argc, char** argv)
{
    CommandArgs words;
    ImportOptions importOptions;
    bool bImportOption = false;
    unsigned nCodePage = kDefaultCodePage;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view sArg = argv[i];
        auto next = [&](const char* szOption) -> std::string {
            if (i + 1 >= argc)
                throw CUsageError(std::string(szOption) + " needs a value");
            return argv[++i];
        };
        if (bOptionsEnded || sArg.size() < 2 || sArg[0] != '-') {
            words.emplace_back(sArg);
        } else if (sArg == "--") {
            bOptionsEnded = true;
        } else if (sArg == "-h" || sArg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (sArg == "--codepage") {
            nCodePage = ParseCodePage(next("--codepage"));
        } else if (sArg.rfind("--codepage=", 0) == 0) {
            nCodePage = ParseCodePage(sArg.substr(11));
        } else if (sArg == "--strict") {
            HostOptions().bStrict = true;
        } else if (sArg == "--max-input-size") {
            HostOptions().nMaxInputSize = ParseSize(next("--max-input-size"));
        } else if (sArg.rfind("--max-input-size=", 0) == 0) {
            HostOptions().nMaxInputSize = ParseSize(sArg.substr(17));
        } else if (sArg == "-o" || sArg == "--output") {
            importOptions.sOutput = next("-o");
        } else if (sArg == "--yes") {
            importOptions.bYes = bImportOption = true;
        } else if (sArg == "--remove" || sArg == "--keep") {
            if (importOptions.bRemoveOutlookTasks && *importOptions.bRemoveOutlookTasks != (sArg == "--remove"))
                throw CUsageError("--remove and --keep exclude each other");
            importOptions.bRemoveOutlookTasks = sArg == "--remove";
            bImportOption = true;
        } else if (sArg == "--from") {
            importOptions.sFrom = next("--from");
            bImportOption = true;
        } else {
            throw CUsageError("unknown option " + std::string(sArg));
        }
    }
    if (words.empty())
        throw CUsageError("no command given");

    // Each plug-in carries its own copy of the platform code and reads the code page from the
    // environment when it first needs it: set it before anything is loaded or converted.
    ::setenv(platform::CODEPAGE_ENVIRONMENT_VARIABLE, std::to_string(nCodePage).c_str(), 1);

    std::string sCommand = words.front();
    CommandArgs args(words.begin() + 1, words.end());
    if (importOptions.sOutput && sCommand != "import")
        throw CUsageError("-o belongs to import only");
    if (bImportOption && sCommand != "import")
        throw CUsageError("--yes, --remove, --keep and --from belong to import only");
    int nResult;
    if (sCommand == "info")
        nResult = CmdInfo(args, std::cout);
    else if (sCommand == "export")
        nResult = CmdExport(args, std::cout);
    else if (sCommand == "import")
        nResult = CmdImport(args, importOptions, std::cout);
    else if (sCommand == "convert")
        nResult = CmdConvert(args, std::cout);
    else if (sCommand == "help")
        return std::cout << kUsage, 0;
    else
        throw CUsageError("unknown command " + sCommand);
    std::cout.flush();
    if (!std::cout)
        throw CHostError("cannot write to standard output");
    return nResult;
}

}  // namespace

int RunTaskHost(int argc, char** argv)
{
    InstallOutputSignalHandlers();
    try {
        return Run(argc, argv);
    } catch (const CUsageError& e) {
        std::cerr << "taskhost: " << e.what() << " (see taskhost --help)\n";
        return 2;
    } catch (const CHostError& e) {
        std::cerr << "taskhost: error: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "taskhost: error: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "taskhost: error: " << e.what() << "\n";
    }
    return 1;
}
