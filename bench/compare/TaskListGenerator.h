// A generated task list in the host's JSON format, for measuring the converters and the host on
// projects of any size. The same seed and count always give the same bytes, so a list can be
// written out once and fed to `taskhost convert` by hand.
#pragma once

#include <cstdint>
#include <string>

struct TaskListGeneratorOptions {
    int nTasks = 10000;
    std::uint64_t nSeed = 20090202;
};

// A UTF-8 JSON task list (host/README.md) of nTasks tasks: titles of 20 to 80 characters, some
// of them not ASCII; notes on every third task; one to three people out of two hundred; tasks
// nested one to six levels deep; and every other field of a task set.
std::string GenerateTaskList(const TaskListGeneratorOptions& options);
