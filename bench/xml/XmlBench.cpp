/*
 * Measures building, saving, loading and destroying XML documents of two extreme shapes, one very
 * wide and one very deep. The function that builds the document is a template argument, so both
 * shapes go through the same four benchmarks. Building and destroying are measured apart, each
 * pausing the clock for the half that the other times. Saving and loading go through files in the
 * temporary directory, which are removed after their size has been used for the byte rate.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "XmlDocument.h"

namespace {

constexpr int kChainLength = 100000;
// One below XML_MAX_NESTING, which keeps the deep document within that limit.
constexpr int kDepth = XML_MAX_NESTING - 1;

std::string ScratchFile(const char* szName)
{
    return (std::filesystem::temp_directory_path() / (std::string("xml_bench_") + szName)).string();
}

// A project with kChainLength tasks in one same-name chain, each with a few items.
std::unique_ptr<CXmlDocument> BuildChain()
{
    auto pDoc = std::make_unique<CXmlDocument>("project");
    CXmlElement* pTasks = pDoc->AddItem("tasks", nullptr, XIT_ATTRIBUTE);
    for (int i = 0; i < kChainLength; ++i) {
        CXmlElement* pTask = pTasks->AddItem("task", nullptr, XIT_ATTRIBUTE);
        pTask->AddItem("id", i, XIT_ATTRIBUTE);
        pTask->AddItem("name", "A task with a name", XIT_ATTRIBUTE);
        // The text holds characters that would be markup outside a CDATA section.
        pTask->AddItem("notes", "Notes><with markup & more", XIT_CDATA);
    }
    return pDoc;
}

// kDepth nested elements, text at the bottom.
std::unique_ptr<CXmlDocument> BuildDeep()
{
    auto pDoc = std::make_unique<CXmlDocument>("project");
    CXmlElement* p = pDoc->Root();
    // Starts at 1 because the root is the first level: a depth of 4 would mean the root and three
    // nested elements.
    for (int i = 1; i < kDepth; ++i)
        p = p->AddItem("level", nullptr, XIT_ELEMENT);
    p->SetValue("bottom");
    return pDoc;
}

template <std::unique_ptr<CXmlDocument> (*Build)()>
void BM_Build(benchmark::State& state)
{
    for (auto _ : state) {
        auto pDoc = Build();
        benchmark::DoNotOptimize(pDoc.get());
        // The document is freed while the clock is paused; left to the end of the scope, its
        // destruction would be timed.
        state.PauseTiming();
        pDoc.reset();
        state.ResumeTiming();
    }
}

template <std::unique_ptr<CXmlDocument> (*Build)()>
void BM_Destroy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto pDoc = Build();
        state.ResumeTiming();
        // An explicit reset puts the destruction inside the timed part, after the build that ran
        // with the clock paused.
        pDoc.reset();
    }
}

// One document is built up front and saved again and again over the same file, so the size read at
// the end holds for every round.
template <std::unique_ptr<CXmlDocument> (*Build)()>
void BM_Save(benchmark::State& state)
{
    auto pDoc = Build();
    const std::string sPath = ScratchFile("save.xml");
    for (auto _ : state) {
        if (!pDoc->Save(sPath.c_str()))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(sPath)));
    std::remove(sPath.c_str());
}

template <std::unique_ptr<CXmlDocument> (*Build)()>
void BM_Load(benchmark::State& state)
{
    const std::string sPath = ScratchFile("load.xml");
    // The built document is a temporary that is freed once this condition has been evaluated, so
    // it takes no memory during the loads.
    if (!Build()->Save(sPath.c_str())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        // Declared inside the loop, so each load starts from an empty document and the time
        // includes freeing it.
        CXmlDocument doc;
        if (!doc.Load(sPath.c_str(), "project"))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc.Root());
    }
    // The size has to be read before the file is removed below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(sPath)));
    std::remove(sPath.c_str());
}

BENCHMARK_TEMPLATE(BM_Build, BuildChain)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Save, BuildChain)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Load, BuildChain)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Destroy, BuildChain)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Build, BuildDeep)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Save, BuildDeep)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Load, BuildDeep)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Destroy, BuildDeep)->Unit(benchmark::kMillisecond);

}  // namespace
