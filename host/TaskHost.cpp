// The command line of taskhost: options (CommandLine.cpp), the command, one error line.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <streambuf>
#include <string_view>

#include "CodePage.h"
#include "CommandLine.h"
#include "HostCommands.h"
#include "Progress.h"
#include "TaskConversion.h"
#include "ReplacingFile.h"
#include "TerminalText.h"

namespace {

// Where informational lines go under --quiet.
class CNullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// How long a run works before its progress line appears. TASKHOST_PROGRESS_DELAY_MS changes it
// for the tests, which cannot wait for a slow run.
std::chrono::milliseconds ProgressDelay()
{
    if (const char* sz = std::getenv("TASKHOST_PROGRESS_DELAY_MS"); sz && *sz) {
        char* pEnd = nullptr;
        long n = std::strtol(sz, &pEnd, 10);
        if (*pEnd == '\0' && n >= 0)
            return std::chrono::milliseconds(n);
    }
    return std::chrono::seconds(1);
}

// The meter of the run, counting for as long as it lives and cleared at the end (also before
// an error line).
class CProgressScope {
public:
    explicit CProgressScope(bool bShow) : m_meter(std::cerr, bShow, ProgressDelay())
    {
        SetProgressMeter(&m_meter);
    }
    ~CProgressScope() { SetProgressMeter(nullptr); }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;

private:
    CProgressMeter m_meter;
};

int Help(const CCommandLine& line)
{
    // "help CMD" and "CMD --help" alike; "help" alone and "--help" alone give the whole text.
    std::string sTopic =
        line.sCommand == "help" ? (line.args.empty() ? std::string() : line.args[0]) : line.sCommand;
    // "help --help" is the help of help.
    if (line.sCommand == "help" && line.args.empty() && line.bHelp)
        sTopic = "help";
    if (line.sCommand == "help" && line.args.size() > 1)
        throw CUsageError("help takes one command");
    if (sTopic.empty()) {
        std::cout << GeneralHelpText();
        return HOST_EXIT_DONE;
    }
    const char* szText = CommandHelpText(sTopic);
    if (!szText)
        throw CUsageError("unknown command " + sTopic);
    std::cout << szText;
    return HOST_EXIT_DONE;
}

int Run(int argc, char** argv)
{
    CCommandLine line = ParseCommandLine(argc, argv);
    if (line.bHelp || line.sCommand == "help")
        return Help(line);
    if (line.bVersion) {
        std::cout << "taskhost " << HostVersion() << "\n";
        return HOST_EXIT_DONE;
    }
    if (line.sCommand.empty())
        throw CUsageError("no command given");
    if (!CommandHelpText(line.sCommand))
        throw CUsageError("unknown command " + line.sCommand);
    CheckOptions(line);
    if (line.sCommand == "import" && line.args.size() == 2) {
        if (line.importOptions.sOutput)
            CheckNotTheInput(line.args[1], *line.importOptions.sOutput);
        if (line.importOptions.sInto)
            CheckNotTheInput(line.args[1], *line.importOptions.sInto);
    }
    // "-o -" is standard output, where the list goes without -o.
    if (line.importOptions.sOutput == "-")
        line.importOptions.sOutput.reset();

        // Each plug-in carries its own copy of the platform code and reads the code page from the
        // environment when it first needs it: set it before anything is loaded or converted.
#ifdef _WIN32
    // On Windows the plug-ins speak the system's ANSI code page, which only the system sets.
    if (line.nCodePage != platform::CP_UTF8 && line.nCodePage != platform::GetACP())
        throw CUsageError("the plug-ins use the system's ANSI code page (" + std::to_string(platform::GetACP()) +
                          ") on Windows; --codepage cannot change it");
#else
    ::setenv(platform::CODEPAGE_ENVIRONMENT_VARIABLE, std::to_string(line.nCodePage).c_str(), 1);
#endif

    CNullBuffer nullBuffer;
    std::ostream nullStream(&nullBuffer);
    std::ostream& info = line.bQuiet ? nullStream : std::cout;
    int nResult;
    {
        CProgressScope progress(line.bProgress || ::isatty(STDERR_FILENO));
        if (line.sCommand == "info")
            nResult = CmdInfo(line.args, std::cout);
        else if (line.sCommand == "export")
            nResult = CmdExport(line.args, info);
        else if (line.sCommand == "import")
            nResult = CmdImport(line.args, line.importOptions, std::cout);
        else
            nResult = CmdConvert(line.args, info);
    }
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
        std::cerr << "taskhost: " << EscapeForTerminal(e.what()) << " (see taskhost --help)\n";
        return HOST_EXIT_USAGE;
    } catch (const CNoDialogError& e) {
        std::cerr << "taskhost: error: " << EscapeForTerminal(e.what()) << "\n";
        return HOST_EXIT_USAGE;
    } catch (const CInputError& e) {
        std::cerr << "taskhost: error: " << EscapeForTerminal(e.what()) << "\n";
        return HOST_EXIT_USAGE;
    } catch (const CHostError& e) {
        std::cerr << "taskhost: error: " << EscapeForTerminal(e.what()) << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "taskhost: error: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "taskhost: error: " << EscapeForTerminal(e.what()) << "\n";
    }
    return HOST_EXIT_FAILED;
}
