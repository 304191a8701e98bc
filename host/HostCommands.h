// The commands of taskhost, one file each. Each takes the words after the command name and
// returns the exit code; failures are thrown as CHostError, wrong use as CUsageError.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HostError.h"

// The command line was not understood; the message says what is missing or unknown.
class CUsageError : public CHostError {
public:
    using CHostError::CHostError;
};

using CommandArgs = std::vector<std::string>;

// info PLUGIN
int CmdInfo(const CommandArgs& args, std::ostream& out);
// export PLUGIN TASKS.json OUT
int CmdExport(const CommandArgs& args, std::ostream& out);
// What import takes besides the plug-in and the input.
struct ImportOptions {
    // -o: where the task list goes; without it, to out.
    std::optional<std::string> sOutput;
    // --yes: the plug-in's dialogs are answered with OK.
    bool bYes = false;
    // --remove / --keep: the Outlook importer's remove option, stored in the profile first.
    std::optional<bool> bRemoveOutlookTasks;
    // --from: the source of the "Outlook.Application" server's tasks.
    std::optional<std::string> sFrom;
    // --into: the existing task list the imported tasks are added to (excludes -o).
    std::optional<std::string> sInto;
    // --dry-run (with --into): what would be added is printed, nothing is written.
    bool bDryRun = false;
    // --quiet: no "wrote ..." or "added ..." line.
    bool bQuiet = false;
    // --picture: the plug-in's dialog is written as it opens to this PNG file, then cancelled.
    std::optional<std::string> sPicture;
    // --window: the dialog runs in a window on the desktop (DISPLAY).
    bool bWindow = false;
    // --look classic|themed: the controls' look for this run (classic: visual styles off).
    std::optional<std::string> sLook;
};

// import PLUGIN [IN] [-o TASKS.json | --into TASKS.json [--dry-run]]: IN only for an importer
// that reads a file.
int CmdImport(const CommandArgs& args, const ImportOptions& options, std::ostream& out);
// convert IN OUT
int CmdConvert(const CommandArgs& args, std::ostream& out);

// The whole program: options, the code page of the plug-ins, the command, one error line.
int RunTaskHost(int argc, char** argv);
