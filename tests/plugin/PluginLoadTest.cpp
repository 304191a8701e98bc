// The plug-ins loaded exactly as a host loads them: by file, through their exported names.
#include <dlfcn.h>

#include <cstdio>
#include <ostream>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "RecordingTaskTree.h"
#include "TaskConverter.h"
#include "TestPaths.h"

namespace {

struct LibraryCase {
    const char* szFile;
    bool bHasExporter;
    const char* szMenu;
    const char* szFilter;  // null: the library answers a null pointer
    const char* szExtension;
};

const LibraryCase kLibraries[] = {
    {"ganttconv.so", true, "GanttProject", "GanttProject Files (*.gan)|*.gan||", "gan"},
    {"mindmapconv.so", true, "FreeMind", "FreeMind Files (*.mm)|*.mm||", "mm"},
    {"outlooktasks.so", false, "Microsoft Outlook", nullptr, nullptr},
};

void PrintTo(const LibraryCase& lib, std::ostream* os) { *os << lib.szFile; }

struct DlCloser {
    void operator()(void* h) const { dlclose(h); }
};
using Library = std::unique_ptr<void, DlCloser>;

Library Load(const LibraryCase& lib)
{
    std::string path = (testpaths::BinDir() / lib.szFile).string();
    Library h(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    EXPECT_TRUE(h) << dlerror();
    return h;
}

template <typename Fn>
Fn Symbol(const Library& h, const char* szName)
{
    return reinterpret_cast<Fn>(dlsym(h.get(), szName));
}

void ExpectText(const char* szActual, const char* szExpected)
{
    if (!szExpected)
        EXPECT_EQ(szActual, nullptr);
    else
        EXPECT_STREQ(szActual, szExpected);
}

class PluginLibrary : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(PluginLibrary, AnswersVersionOneAndTheDocumentedEntryPointsOnly)
{
    const LibraryCase& lib = GetParam();
    Library h = Load(lib);
    ASSERT_TRUE(h);
    auto getVersion = Symbol<PFN_GetInterfaceVersion>(h, "GetInterfaceVersion");
    ASSERT_NE(getVersion, nullptr);
    EXPECT_EQ(getVersion(), 1);
    EXPECT_NE(Symbol<PFN_CreateImportInterface>(h, "CreateImportInterface"), nullptr);
    EXPECT_EQ(Symbol<PFN_CreateExportInterface>(h, "CreateExportInterface") != nullptr, lib.bHasExporter);
}

TEST_P(PluginLibrary, ConvertersReportTheLibraryTexts)
{
    const LibraryCase& lib = GetParam();
    Library h = Load(lib);
    ASSERT_TRUE(h);
    auto createImporter = Symbol<PFN_CreateImportInterface>(h, "CreateImportInterface");
    ASSERT_NE(createImporter, nullptr);
    ITaskImporter* pImporter = createImporter();
    ASSERT_NE(pImporter, nullptr);
    ExpectText(pImporter->GetMenuText(), lib.szMenu);
    ExpectText(pImporter->GetFileFilter(), lib.szFilter);
    ExpectText(pImporter->GetDefaultExtension(), lib.szExtension);
    if (lib.bHasExporter) {
        ITaskExporter* pExporter = Symbol<PFN_CreateExportInterface>(h, "CreateExportInterface")();
        ASSERT_NE(pExporter, nullptr);
        // Exporter and importer of one library give the very same texts.
        EXPECT_STREQ(pExporter->GetMenuText(), pImporter->GetMenuText());
        EXPECT_STREQ(pExporter->GetFileFilter(), pImporter->GetFileFilter());
        EXPECT_STREQ(pExporter->GetDefaultExtension(), pImporter->GetDefaultExtension());
        pExporter->Release();
    }
    pImporter->Release();
}

TEST_P(PluginLibrary, ImportersAreIndependentObjects)
{
    const LibraryCase& lib = GetParam();
    Library h = Load(lib);
    ASSERT_TRUE(h);
    auto createImporter = Symbol<PFN_CreateImportInterface>(h, "CreateImportInterface");
    ASSERT_NE(createImporter, nullptr);
    ITaskImporter* pFirst = createImporter();
    ITaskImporter* pSecond = createImporter();
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pFirst, pSecond);
    pFirst->Release();
    // The survivor still works after its twin is gone.
    ExpectText(pSecond->GetMenuText(), lib.szMenu);
    testpaths::ScratchDir dir;
    CRecordingTaskTree tree;
    pSecond->Import(dir.File("missing.file").c_str(), &tree);
    ExpectText(pSecond->GetDefaultExtension(), lib.szExtension);
    pSecond->Release();
}

TEST_P(PluginLibrary, ImporterRefusesATreeWithoutTheExtendedInterface)
{
    const LibraryCase& lib = GetParam();
    Library h = Load(lib);
    ASSERT_TRUE(h);
    ITaskImporter* pImporter = Symbol<PFN_CreateImportInterface>(h, "CreateImportInterface")();
    ASSERT_NE(pImporter, nullptr);
    CRecordingTaskTree tree(0);
    testpaths::ScratchDir dir;
    EXPECT_FALSE(pImporter->Import(dir.File("any.file").c_str(), &tree));
    EXPECT_TRUE(tree.AllTasks().empty());
    pImporter->Release();
}

// The names a library defines in its dynamic symbol table, as nm lists them.
std::set<std::string> DynamicSymbols(const char* szFile)
{
    std::string cmd = "nm -D --defined-only '" + (testpaths::BinDir() / szFile).string() + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::set<std::string> names;
    if (!pipe)
        return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        auto pos = s.rfind(' ');
        if (pos == std::string::npos)
            continue;
        std::string name = s.substr(pos + 1);
        // The version node the linker script names is no symbol of ours.
        if (s[pos - 1] == 'A')
            continue;
        names.insert(name);
    }
    EXPECT_EQ(pclose(pipe), 0);
    return names;
}

// Only the entry points are visible in the dynamic symbol table.
TEST_P(PluginLibrary, DynamicSymbolTableHoldsOnlyTheEntryPoints)
{
    const LibraryCase& lib = GetParam();
    std::set<std::string> expected = {"GetInterfaceVersion", "CreateImportInterface"};
    if (lib.bHasExporter)
        expected.insert("CreateExportInterface");
    EXPECT_EQ(DynamicSymbols(lib.szFile), expected);
}

// The stand-in automation server shows its entry points and nothing of the runtime it carries.
TEST(OutlookServerLibrary, DynamicSymbolTableHoldsOnlyItsEntryPoints)
{
    EXPECT_EQ(DynamicSymbols("outlookserver.so"),
              (std::set<std::string>{"CreateAutomationServerObject", "CheckAutomationServerParameter",
                                     "CommitAutomationServerChanges", "CancelAutomationServerChanges"}));
}

INSTANTIATE_TEST_SUITE_P(AllLibraries, PluginLibrary, ::testing::ValuesIn(kLibraries), [](const auto& info) {
    std::string s = info.param.szFile;
    return s.substr(0, s.find('.'));
});

}  // namespace
