// The conversions as a user runs them: `taskhost convert` in each direction as a process of its
// own, with the wall time and the maximum resident size the kernel reports for it (wait4), the
// input's copies and everything the process touches included.
#pragma once

#include <cstdint>
#include <string>

struct WholeProcessOptions {
    int nTasks = 200000;
    int nReps = 3;
    std::uint64_t nSeed = 0;
    // Where the generated and converted files go (kept there).
    std::string sDir;
    // The folder of taskhost and the plug-ins.
    std::string sProgramDir;
};

// Generates the task list, runs the four conversions (JSON to .gan and .mm, each back to JSON)
// and prints their table.
void RunWholeProcess(const WholeProcessOptions& options);
