/*
 * Times a converter program run as a child process and prints the results as a Markdown table.
 * RunWholeProcess writes a generated list and converts it once, unmeasured, to get the input. It
 * then hands each direction to RunProcess, which forks, executes and reaps one child and returns
 * its elapsed time and peak memory. The order of the directions matters, because the first two
 * write the .gan and .mm files that the last two read. A failed first conversion throws, while a
 * failed measured run only marks its row and the table goes on.
 */
#include "WholeProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "TaskListGenerator.h"

namespace {

// Holds the result of one run, and also the running best of a direction, where bOk still false
// means that no run has been counted yet.
struct ProcessSample {
    bool bOk = false;
    double dSeconds = 0;
    // ru_maxrss, in bytes.
    long long nMaxRss = 0;
    std::string sError;
};

// Gives -1 for a file that cannot be examined, which tells it apart from an empty one.
long long SizeOf(const std::string& sPath)
{
    struct stat st {};
    return ::stat(sPath.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Runs the program with the arguments, its output and messages to /dev/null, and waits for it.
ProcessSample RunProcess(const std::vector<std::string>& args)
{
    // The pointers borrow the strings of args, which stay alive until the exec. execv takes
    // non-const pointers but does not write through them, hence the cast.
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    // Pending output leaves before the fork, so the child does not start with a copy of it in its
    // buffers.
    std::cout.flush();
    std::fflush(nullptr);
    // What the runs before wrote reaches the disk first, so that its writing back is not timed.
    ::sync();
    // The clock starts before the fork and stops after the reaping, so process creation and
    // program loading count as part of the time.
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // execv returns only on failure. The child then leaves with 127, as a shell does, through
    // _exit so that it runs none of the parent's exit handlers.
    if (pid == 0) {
        const int fd = ::open("/dev/null", O_WRONLY);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int nStatus = 0;
    struct rusage usage {};
    // wait4 reports the usage of this child, whereas getrusage for children would give the highest
    // peak of all those reaped so far.
    if (::wait4(pid, &nStatus, 0, &usage) != pid)
        throw std::runtime_error("wait4 failed");
    ProcessSample s;
    s.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Linux counts ru_maxrss in units of 1024 bytes, so 2048 becomes 2097152.
    s.nMaxRss = static_cast<long long>(usage.ru_maxrss) * 1024;
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)
        s.bOk = true;
    else if (WIFSIGNALED(nStatus))
        s.sError = "ended by signal " + std::to_string(WTERMSIG(nStatus));
    else
        s.sError = "exit status " + std::to_string(WEXITSTATUS(nStatus));
    return s;
}

// The format must hold exactly one floating-point conversion; text beyond 63 characters is cut
// off.
std::string Format(const char* szFormat, double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, szFormat, d);
    return sz;
}

// Small ratios keep two decimals: 2.5 gives "2.50x" and 12.34 gives "12.3x".
std::string Ratio(double d) { return Format(d < 10 ? "%.2fx" : "%.1fx", d); }
std::string Megabytes(long long n) { return Format("%.1f MB", static_cast<double>(n) / 1e6); }

}  // namespace

void RunWholeProcess(const WholeProcessOptions& options)
{
    const std::string sHost = options.sProgramDir + "/taskhost";
    const std::string sJson = options.sDir + "/whole.json";
    {
        TaskListGeneratorOptions gen;
        gen.nTasks = options.nTasks;
        gen.nSeed = options.nSeed;
        const std::string sGenerated = options.sDir + "/whole-generated.json";
        std::ofstream(sGenerated, std::ios::binary) << GenerateTaskList(gen);
        // The list as the host writes it is the input of the runs.
        if (!RunProcess({sHost, "--max-input-size", "64G", "convert", sGenerated, sJson}).bOk)
            throw std::runtime_error("taskhost could not convert the generated list");
        std::remove(sGenerated.c_str());
    }
    struct Direction {
        const char* szName;
        std::string sIn, sOut;
    };
    const std::string sGan = options.sDir + "/whole.gan", sMm = options.sDir + "/whole.mm";
    const Direction directions[] = {
        {"json -> gan", sJson, sGan},
        {"json -> mm", sJson, sMm},
        {"gan -> json", sGan, options.sDir + "/whole-from-gan.json"},
        {"mm -> json", sMm, options.sDir + "/whole-from-mm.json"},
    };
    std::cout << "\n## Whole process: taskhost convert, " << options.nTasks << " tasks (fastest of "
              << options.nReps << "; max RSS from wait4, the highest of the runs)\n\n"
              << "| direction | input | output | wall time | max RSS | over the input | over the output |\n"
              << "|---|---|---|---|---|---|---|\n";
    for (const Direction& d : directions) {
        ProcessSample best;
        for (int i = 0; i < options.nReps; ++i) {
            // The input limit is a guard for users; the large inputs are beyond its default.
            ProcessSample s = RunProcess({sHost, "--max-input-size", "64G", "convert", d.sIn, d.sOut});
            // One failure discards the figures of the earlier runs and ends the direction, leaving
            // its error text for the row.
            if (!s.bOk) {
                best = s;
                break;
            }
            // The first run is taken through bOk, since no time is below the initial 0. Times of
            // 1.2, 1.0 and 1.1 s with peaks of 80, 90 and 85 MB give 1.0 s and 90 MB, which may
            // come from different runs.
            if (!best.bOk || s.dSeconds < best.dSeconds)
                best.dSeconds = s.dSeconds;
            best.nMaxRss = std::max(best.nMaxRss, s.nMaxRss);
            best.bOk = true;
        }
        // Read after the runs, because the output has its final size only then.
        const long long nIn = SizeOf(d.sIn), nOut = SizeOf(d.sOut);
        std::cout << "| " << d.szName << " | " << Megabytes(nIn) << " | " << Megabytes(nOut) << " | ";
        if (!best.bOk) {
            std::cout << "failed: " << best.sError << " | - | - | - |\n";
            continue;
        }
        std::cout << Format("%.3f s", best.dSeconds) << " | " << Megabytes(best.nMaxRss) << " | "
                  << Ratio(static_cast<double>(best.nMaxRss) / static_cast<double>(nIn)) << " | "
                  << Ratio(static_cast<double>(best.nMaxRss) / static_cast<double>(nOut)) << " |\n";
    }
}
