/*
 * Builds one shell command line, runs it with std::system and reads the exit code and the two
 * captured output files back. The shorter RunHost overloads only fill in defaults; the one taking
 * a StdinSource does the work.
 */
#include "HostRun.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

namespace testhost {

// Nothing can be escaped inside single quotes, so each ' closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string sQuoted = "'";
    for (char c : s)
        sQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return sQuoted + "'";
}

RunResult RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs, const RunOptions& options)
{
    return RunHost(dir, sArgs, options, StdinSource{});
}

RunResult RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs, const RunOptions& options,
                  const StdinSource& input)
{
    testpaths::ScratchDir output;
    std::string sCommand = "cd " + Quote(dir.Path().string()) + " && ";
    if (!options.sShell.empty())
        sCommand += options.sShell + " && ";
    const std::string sStdin = input.sFile.empty() ? std::string("/dev/null") : Quote(input.sFile);
    if (input.bPipe)
        sCommand += "cat " + sStdin + " | ";
    // Placed after the pipe, so that the variables and the timeout apply to the host and not to
    // cat.
    sCommand += "env -u TASKCONV_TESTCONV_MODE " + options.sEnv + " ";
    if (options.nTimeoutSeconds > 0)
        sCommand += "timeout -s KILL " + std::to_string(options.nTimeoutSeconds) + " ";
    sCommand += Quote((testpaths::BinDir() / "taskhost").string()) + " " + sArgs;
    sCommand += " >" + Quote(output.File("out")) + " 2>" + Quote(output.File("err")) +
                (input.bPipe ? std::string() : " <" + sStdin);
    const int nStatus = std::system(sCommand.c_str());
    RunResult result;
    result.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    result.sOut = testpaths::ReadFile(output.File("out"));
    result.sErr = testpaths::ReadFile(output.File("err"));
    return result;
}

RunResult RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs, const std::string& sEnv)
{
    return RunHost(dir, sArgs, RunOptions{sEnv, "", 0});
}

std::string WithoutRegistryNote(const std::string& sErr)
{
    const std::string sNote = "taskhost: the server registry ";
    std::string sOut;
    std::size_t nPos = 0;
    while (nPos < sErr.size()) {
        // A last line without a newline makes find return npos, which is clamped to the last
        // index: for "ab" that gives 1 + 1 = 2, the end of the text.
        const std::size_t nEnd = std::min(sErr.find('\n', nPos), sErr.size() - 1) + 1;
        if (sErr.compare(nPos, sNote.size(), sNote) != 0)
            sOut.append(sErr, nPos, nEnd - nPos);
        nPos = nEnd;
    }
    return sOut;
}

}  // namespace testhost
