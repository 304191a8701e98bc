// taskhost import PLUGIN IN [-o TASKS.json]: a file read by a plug-in's importer into a fresh
// task list.
#include "HostCommands.h"
#include "TaskConversion.h"
#include "TaskListFile.h"

int CmdImport(const CommandArgs& args, const std::optional<std::string>& sOutput, std::ostream& out)
{
    if (args.size() != 2)
        throw CUsageError("import takes a plug-in and an input file");
    CHostTaskTree tree;
    ImportWithPlugin(args[0], args[1], tree);
    if (sOutput) {
        SaveTasks(tree, *sOutput);
        out << "wrote " << *sOutput << " (" << TaskCountText(tree) << ")\n";
    } else {
        out << TaskListText(tree, "standard output");
    }
    return 0;
}
