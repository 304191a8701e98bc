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

// Runs taskhost in the folder with the words given (already quoted where needed), after the
// environment assignments in sEnv (e.g. "TZ=UTC"), with nothing on stdin. The variable that
// steers the test plug-in is never inherited. Its output is captured outside the folder, so
// the folder holds only what the host wrote.
RunResult RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs, const std::string& sEnv = "");

}  // namespace testhost
