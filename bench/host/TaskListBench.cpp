// Reading and writing a task list of 100,000 tasks: a hundred top-level tasks, each with
// children and grandchildren.
#include <benchmark/benchmark.h>

#include <string>

#include "CodePage.h"
#include "TaskListFile.h"

namespace {

constexpr int kTasks = 100000;

void Fill(CHostTaskTree& tree)
{
    int nMade = 0;
    TaskHandle hTop = 0, hMiddle = 0;
    while (nMade < kTasks) {
        // Every thousandth task is top-level, every other tenth hangs under the latest top, and
        // the rest hang under the latest tenth. Tasks 1 to 9 and task 10 are thus children of task
        // 0, and 11 to 19 are children of 10.
        TaskHandle hParent = nMade % 1000 == 0 ? 0 : nMade % 10 == 0 ? hTop : hMiddle;
        TaskHandle h = tree.NewTask(("Task " + std::to_string(nMade) + " – Größe").c_str(), hParent);
        if (hParent == 0)
            hTop = h;
        // A top-level task passes this test too, so the nine tasks after it become its direct
        // children instead of joining the previous group.
        if (nMade % 10 == 0)
            hMiddle = h;
        tree.SetTaskComments(h, "Some <b>notes</b> about the task, long enough to matter.");
        tree.SetTaskPriority(h, static_cast<signed char>(nMade % 11));
        // Each task is due one minute later than the one before, and task 0 is due at its start.
        tree.SetTaskDueDate(h, 1233529200 + nMade * 60);
        tree.SetTaskStartDate(h, 1233529200);
        tree.AddTaskAllocatedTo(h, "Renée Dubois");
        tree.SetTaskCost(h, nMade * 1.25);
        ++nMade;
    }
}

void BM_WriteTaskList(benchmark::State& state)
{
    platform::SetACPForTesting(platform::CP_UTF8);
    CHostTaskTree tree;
    Fill(tree);
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteTaskList(tree));
}
BENCHMARK(BM_WriteTaskList)->Unit(benchmark::kMillisecond);

// The JSON text is made once, before timing. Each round reads it into an empty tree, whose
// destruction is timed as well.
void BM_ReadTaskList(benchmark::State& state)
{
    platform::SetACPForTesting(platform::CP_UTF8);
    CHostTaskTree source;
    Fill(source);
    std::string sJson = WriteTaskList(source);
    for (auto _ : state) {
        CHostTaskTree tree;
        ReadTaskList(sJson, "bench.json", tree);
        benchmark::DoNotOptimize(tree.TaskCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sJson.size()));
}
BENCHMARK(BM_ReadTaskList)->Unit(benchmark::kMillisecond);

}  // namespace
