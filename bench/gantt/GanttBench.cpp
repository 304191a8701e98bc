// Export and import of a project of 100,000 tasks with people, links and dependencies: every
// walk and every lookup must stay linear in the number of tasks.
#include <benchmark/benchmark.h>

#include <string>

#include "CodePage.h"
#include "GanttExporter.h"
#include "GanttImporter.h"
#include "RecordingTaskTree.h"
#include "TestPaths.h"

namespace {

constexpr int kTasks = 100000;

// Groups of ten: a parent with nine subtasks, one person in twenty-five distinct, dates
// spread over the year.
void FillTree(CRecordingTaskTree& tree, int nTasks)
{
    // Task 0 is a top-level task, so this is set to a real handle before the first subtask needs
    // it.
    TaskHandle hParent = 0;
    for (int i = 0; i < nTasks; ++i) {
        const bool bTop = i % 10 == 0;
        TaskHandle h = tree.Add("Task " + std::to_string(i), bTop ? 0 : hParent);
        if (bTop)
            hParent = h;
        RecordedTask& t = tree.Task(h);
        t.priority = i % 11;
        t.percentDone = i % 100;
        // Dates move in whole days of 86400 seconds and the start wraps after 300 tasks. Task 301
        // starts one day after the base and is due two days later.
        t.startDate = 1230768000 + (i % 300) * 86400;
        t.dueDate = t.startDate + (1 + i % 20) * 86400;
        // Both names come from the same 25 people. Task 30 gets Person 5 and Person 2, while task
        // 3 gets Person 3 twice.
        t.allocatedTo = {"Person " + std::to_string(i % 25), "Person " + std::to_string(i % 7)};
        t.attributes["TEXTWEBCOLOR"] = "#336699";
        if (i % 10 == 1)
            t.comments = "A note\nwith two lines";
        if (i % 10 == 2)
            t.fileRef = "C:\\Projects\\plan " + std::to_string(i) + ".doc";
    }
}

// A GanttProject file for the import: tasks nested in groups of ten, each depending on the one
// before, and one allocation per task.
std::string MakeProject(int nTasks)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project><tasks>\n";
    for (int i = 0; i < nTasks; ++i) {
        // A parent's element stays open around its nine subtasks and is closed when the next group
        // begins. With 20 tasks, task 0 is closed at i = 10 and task 10 after the loop, so nTasks
        // must be at least 1 for the tags to balance.
        if (i % 10 == 0 && i)
            s += "</task>\n";
        s += "<task id=\"" + std::to_string(i) + "\" name=\"Task " + std::to_string(i) +
             "\" start=\"2009-02-02\" duration=\"" + std::to_string(1 + i % 20) + "\" complete=\"" +
             std::to_string(i % 101) + "\" priority=\"" + std::to_string(i % 5) + "\">";
        // The link is written inside the earlier task and names the later one: task 3 carries id
        // 4. The last task gets none, as its link would name a task that does not exist.
        if (i + 1 < nTasks)
            s += "<depend id=\"" + std::to_string(i + 1) + "\" type=\"2\" difference=\"0\" hardness=\"Strong\"/>";
        if (i % 10 != 0)
            s += "</task>";
        s += "\n";
    }
    s += "</task>\n</tasks>\n<resources>";
    // The count must match the i % 25 of the allocations below, or some of them would name an
    // undeclared resource.
    for (int r = 0; r < 25; ++r)
        s += "<resource id=\"" + std::to_string(r) + "\" name=\"Person " + std::to_string(r) + "\"/>";
    s += "</resources>\n<allocations>\n";
    for (int i = 0; i < nTasks; ++i)
        s += "<allocation task-id=\"" + std::to_string(i) + "\" resource-id=\"" + std::to_string(i % 25) +
             "\" function=\"Default:0\" responsible=\"true\" load=\"100.0\"/>\n";
    return s + "</allocations></project>\n";
}

// The tree is filled once outside the loop. Each round makes a new exporter and writes to the same
// path, so only exporting is timed.
void BM_ExportTasks(benchmark::State& state)
{
    platform::SetACPForTesting(1252);
    CRecordingTaskTree tree;
    FillTree(tree, static_cast<int>(state.range(0)));
    testpaths::ScratchDir dir;
    const std::string sPath = dir.File("bench.gan");
    for (auto _ : state) {
        CGanttExporter exporter;
        if (!exporter.Export(&tree, sPath.c_str()))
            state.SkipWithError("export failed");
    }
    // Counting tasks gives a rate per second, which stays about level across the sizes as long as
    // the work is linear.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Runs with 25,000, 50,000 and 100,000 tasks, so linear work shows as a time that doubles at each
// step.
BENCHMARK(BM_ExportTasks)->Arg(kTasks / 4)->Arg(kTasks / 2)->Arg(kTasks)->Unit(benchmark::kMillisecond);

// Every round imports into a new tree, so tasks do not pile up between rounds; building and
// freeing that tree is part of the time.
void BM_ImportTasks(benchmark::State& state)
{
    platform::SetACPForTesting(1252);
    testpaths::ScratchDir dir;
    const std::string sPath = dir.File("bench.gan");
    testpaths::WriteFile(sPath, MakeProject(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        CRecordingTaskTree tree;
        CGanttImporter importer;
        if (!importer.Import(sPath.c_str(), &tree))
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportTasks)->Arg(kTasks / 4)->Arg(kTasks / 2)->Arg(kTasks)->Unit(benchmark::kMillisecond);

}  // namespace
