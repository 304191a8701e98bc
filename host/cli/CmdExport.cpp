// taskhost export PLUGIN TASKS.json OUT: a task list written by a plug-in's exporter.
#include "HostCommands.h"
#include "Progress.h"
#include "TaskConversion.h"

int CmdExport(const CommandArgs& args, std::ostream& out)
{
    if (args.size() != 3)
        throw CUsageError("export takes a plug-in, a task list (.json) and an output file");
    CHostTaskTree tree;
    LoadTasks(args[1], tree);
    ExportWithPlugin(args[0], tree, args[2]);
    ProgressClear();
    out << "wrote " << args[2] << " (" << TaskCountText(tree) << ")\n";
    return 0;
}
