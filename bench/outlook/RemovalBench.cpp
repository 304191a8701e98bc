// The commit of an import's removals: 2,000 tasks taken out of a JSON folder and out of an
// iCalendar file, each file rewritten once for all of them.
#include <benchmark/benchmark.h>

#include <string>

#include "TaskStoreFactory.h"
#include "TestPaths.h"

namespace {

constexpr int kTasks = 2000;

std::string Folder(bool bJson)
{
    std::string s;
    if (bJson) {
        s = "{\"tasks\": [";
        // The separator goes before every task but the first, so the array has no trailing comma.
        // The std::string around it lets the literals after it be joined with +.
        for (int i = 0; i < kTasks; ++i)
            s += std::string(i ? ", " : "") + "{\"entryId\": \"E" + std::to_string(i) + "\", \"subject\": \"Task " +
                 std::to_string(i) + "\", \"body\": \"Some notes about the task.\", \"dueDate\": \"2024-07-01\"}";
        return s + "]}\n";
    }
    // iCalendar lines end in CRLF, unlike the JSON text above.
    s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Tasks//EN\r\n";
    for (int i = 0; i < kTasks; ++i)
        s += "BEGIN:VTODO\r\nUID:u" + std::to_string(i) + "\r\nDTSTAMP:20240102T080000Z\r\nSUMMARY:Task " +
             std::to_string(i) +
             "\r\nDESCRIPTION:Some notes about the task.\r\nDUE;VALUE=DATE:20240701\r\nEND:VTODO\r\n";
    return s + "END:VCALENDAR\r\n";
}

// Removal empties the file, so every round writes it anew and opens a new store. That and the
// listing run with the clock paused, leaving RemoveTasks alone to be measured.
void RemoveAll(benchmark::State& state, bool bJson)
{
    testpaths::ScratchDir dir;
    const std::string sPath = dir.File(bJson ? "folder.json" : "tasks.ics");
    const std::string sText = Folder(bJson);
    for (auto _ : state) {
        state.PauseTiming();
        testpaths::WriteFile(sPath, sText);
        auto pStore = outlookserver::OpenTaskStore(sPath);
        const auto tasks = pStore->FetchTasks();
        state.ResumeTiming();
        // The result lists the tasks that were not removed, each paired with a message. Any entry
        // makes the measurement invalid, and the first message is reported.
        const auto kept = pStore->RemoveTasks(tasks);
        if (!kept.empty())
            state.SkipWithError(kept.front().second.c_str());
    }
}

// BENCHMARK registers functions that take only the state, so these two fix the format.
void BM_RemoveAllFromJsonFolder(benchmark::State& state) { RemoveAll(state, true); }
void BM_RemoveAllFromICalendarFile(benchmark::State& state) { RemoveAll(state, false); }
BENCHMARK(BM_RemoveAllFromJsonFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveAllFromICalendarFile)->Unit(benchmark::kMillisecond);

}  // namespace
