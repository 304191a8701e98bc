// Running the built taskhost as a person runs it, from a shell.
#pragma once

#include <string>

#include "TestPaths.h"

namespace testhost {

// The text as one word for a POSIX shell: in single quotes, each ' written as '\''.
std::string Quote(const std::string& s);

struct RunResult {
    int nExit = -1;  // -1 when the host did not exit normally
    std::string sOut;
    std::string sErr;
};

struct RunOptions {
    // Words for env(1) before the host: NAME=VALUE sets a variable, -u NAME removes one.
    std::string sEnv;
    // Shell commands run first in the same shell, e.g. "ulimit -f 4": limits the host inherits.
    std::string sShell;
    // The host is killed after this many seconds (0: never), so that a hang fails instead of
    // blocking the test run.
    int nTimeoutSeconds = 0;
};

// Standard input for the host instead of /dev/null: a file, given as the file itself or, with
// bPipe, through a pipe (cat FILE |).
struct StdinSource {
    std::string sFile;
    bool bPipe = false;
};

// Runs taskhost in the folder with the words given (already quoted where needed), as the options
// say, with nothing on stdin. The variable that steers the test plug-in is never inherited. Its
// output is captured outside the folder, so the folder holds only what the host wrote.
RunResult RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs, const RunOptions& options);
// As above, reading standard input from the source given.
RunResult RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs, const RunOptions& options,
                  const StdinSource& input);

// As above, after the words for env(1) in sEnv (e.g. "TZ=UTC").
RunResult RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs, const std::string& sEnv = "");

// Standard error without the line that names the file a relative TASKCONV_SERVER_REGISTRY stands
// for, which every run with one prints.
std::string WithoutRegistryNote(const std::string& sErr);

}  // namespace testhost
