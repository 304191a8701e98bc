// taskhost export PLUGIN TASKS.json OUT: a task list written by a plug-in's exporter.
#include "HostCommands.h"
#include "Progress.h"
#include "TaskConversion.h"
#include "TerminalText.h"

int CmdExport(const CommandArgs& args, std::ostream& out)
{
    if (args.size() != 3)
        throw CUsageError("export takes a plug-in, a task list (.json) and an output file");
    CheckNotTheInput(args[1], args[2]);
    CHostTaskTree tree;
    LoadTasks(args[1], tree);
    ExportWithPlugin(args[0], tree, args[2]);
    ProgressClear();
    // On standard output the file is the output; no line beside it.
    if (args[2] != "-")
        out << "wrote " << EscapeForTerminal(args[2]) << " (" << TaskCountText(tree) << ")\n";
    return 0;
}
