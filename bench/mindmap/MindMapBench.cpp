// Export and import of a map with 100,000 top-level tasks: both walks must stay linear.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>

#include "CodePage.h"
#include "FreeMindExporter.h"
#include "FreeMindImporter.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"

namespace {

constexpr int kTasks = 100000;

// The recording tree finds a task's next sibling by a search among its siblings; with 100,000
// top-level tasks that search, not the exporter, would be measured. This tree answers from a
// table built once the tree is filled.
class CBenchTaskTree : public CRecordingTaskTree {
public:
    using CRecordingTaskTree::CRecordingTaskTree;

    void IndexSiblings()
    {
        m_next.clear();
        std::map<TaskHandle, TaskHandle> lastChild;
        for (TaskHandle h : AllTasks()) {
            TaskHandle hParent = Task(h).hParent;
            auto it = lastChild.find(hParent);
            if (it != lastChild.end())
                m_next[it->second] = h;
            lastChild[hParent] = h;
        }
    }
    TaskHandle GetNextTask(TaskHandle hTask) const override
    {
        auto it = m_next.find(hTask);
        return it == m_next.end() ? 0 : it->second;
    }

private:
    std::unordered_map<TaskHandle, TaskHandle> m_next;
};

void FillTree(CBenchTaskTree& tree, int nTasks)
{
    tree.ProjectName() = "Benchmark";
    for (int i = 0; i < nTasks; ++i) {
        RecordedTask& t = tree.Task(tree.Add("Task " + std::to_string(i)));
        t.priority = i % 8;
        t.lastModified = 1233964800 + i;
        t.status = "Open";
        if (i % 10 == 0)
            t.comments = "A note\nwith two lines";
    }
    tree.IndexSiblings();
}

void BM_ExportTopLevelTasks(benchmark::State& state)
{
    platform::SetACPForTesting(1252);
    CBenchTaskTree tree;
    FillTree(tree, static_cast<int>(state.range(0)));
    testpaths::ScratchDir dir;
    std::string sPath = dir.File("bench.mm");
    for (auto _ : state) {
        CFreeMindExporter exporter;
        if (!exporter.Export(&tree, sPath.c_str()))
            state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportTopLevelTasks)->Arg(kTasks)->Unit(benchmark::kMillisecond);

void BM_ImportTopLevelTasks(benchmark::State& state)
{
    platform::SetACPForTesting(1252);
    testpaths::ScratchDir dir;
    std::string sPath = dir.File("bench.mm");
    {
        CBenchTaskTree tree;
        FillTree(tree, static_cast<int>(state.range(0)));
        CFreeMindExporter exporter;
        if (!exporter.Export(&tree, sPath.c_str())) {
            state.SkipWithError("export failed");
            return;
        }
    }
    for (auto _ : state) {
        CRecordingTaskTree tree(1);
        CFreeMindImporter importer;
        if (!importer.Import(sPath.c_str(), &tree))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportTopLevelTasks)->Arg(kTasks)->Unit(benchmark::kMillisecond);

}  // namespace
