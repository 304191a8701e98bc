// taskhost convert IN OUT: import into a fresh tree, then export, each side chosen by its
// extension (.gan, .mm, or .json for the host's own task list), the input's also by --format
// or, for standard input, by its first bytes.
#include "HostCommands.h"
#include "Progress.h"
#include "TaskConversion.h"
#include "TaskListFile.h"
#include "TerminalText.h"

int CmdConvert(const CommandArgs& args, std::ostream& out)
{
    if (args.size() != 2)
        throw CUsageError("convert takes an input file and an output file");
    const std::string& sInput = args[0];
    const std::string& sOutput = args[1];
    // Both formats are checked before anything is written; standard output takes the task list.
    std::string sWriter = sOutput == "-" ? std::string() : PluginForFile(sOutput);
    CheckNotTheInput(sInput, sOutput);
    std::string sReader = PluginForInput(sInput);

    CHostTaskTree tree;
    if (sReader.empty())
        LoadTasks(sInput, tree);
    else
        ImportWithPlugin(sReader, sInput, tree);

    if (sWriter.empty())
        SaveTasks(tree, sOutput);
    else
        ExportWithPlugin(sWriter, tree, sOutput);
    ProgressClear();
    if (sOutput != "-")
        out << "wrote " << EscapeForTerminal(sOutput) << " (" << TaskCountText(tree) << ")\n";
    return 0;
}
