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
// import PLUGIN IN [-o TASKS.json]: without -o the task list goes to out.
int CmdImport(const CommandArgs& args, const std::optional<std::string>& sOutput, std::ostream& out);
// convert IN OUT
int CmdConvert(const CommandArgs& args, std::ostream& out);

// The whole program: options, the code page of the plug-ins, the command, one error line.
int RunTaskHost(int argc, char** argv);
