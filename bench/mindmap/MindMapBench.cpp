// Export and import of a map with 100,000 top-level tasks: both walks must stay linear.
#include <benchmark/benchmark.h>

#include <string>

#include "CodePage.h"
#include "FreeMindExporter.h"
#include "FreeMindImporter.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"

namespace {

constexpr int kTasks = 100000;

// Add is called without a parent, which makes one long row of siblings: the case where finding the
// next sibling by a search from the start would turn quadratic.
void FillTree(CRecordingTaskTree& tree, int nTasks)
{
    tree.ProjectName() = "Benchmark";
    for (int i = 0; i < nTasks; ++i) {
        RecordedTask& t = tree.Task(tree.Add("Task " + std::to_string(i)));
        t.priority = i % 8;
        // One second apart, so no two tasks share a modification time.
        t.lastModified = 1233964800 + i;
        t.status = "Open";
        if (i % 10 == 0)
            t.comments = "A note\nwith two lines";
    }
}

void BM_ExportTopLevelTasks(benchmark::State& state)
{
    platform::SetACPForTesting(1252);
    CRecordingTaskTree tree;
    FillTree(tree, static_cast<int>(state.range(0)));
    testpaths::ScratchDir dir;
    std::string sPath = dir.File("bench.mm");
    for (auto _ : state) {
        CFreeMindExporter exporter;
        if (!exporter.Export(&tree, sPath.c_str()))
            state.SkipWithError("export failed");
    }
    // Turns the time into tasks per second, counting the tasks of all the rounds.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportTopLevelTasks)->Arg(kTasks)->Unit(benchmark::kMillisecond);

// The input is a file written by the exporter, so this benchmark depends on a working export.
void BM_ImportTopLevelTasks(benchmark::State& state)
{
    platform::SetACPForTesting(1252);
    testpaths::ScratchDir dir;
    std::string sPath = dir.File("bench.mm");
    {
        // The source tree and exporter live in this block only, so they are freed before the timed
        // loop starts.
        CRecordingTaskTree tree;
        FillTree(tree, static_cast<int>(state.range(0)));
        CFreeMindExporter exporter;
        if (!exporter.Export(&tree, sPath.c_str())) {
            // Leaves before the loop, since without the file there is nothing to import.
            state.SkipWithError("export failed");
            return;
        }
    }
    for (auto _ : state) {
        // A new tree for each round keeps the tasks of earlier rounds from slowing later ones.
        CRecordingTaskTree tree(1);
        CFreeMindImporter importer;
        if (!importer.Import(sPath.c_str(), &tree))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportTopLevelTasks)->Arg(kTasks)->Unit(benchmark::kMillisecond);

}  // namespace
