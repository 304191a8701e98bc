// Classes whose tables of virtual functions the compilers lay out for the slot comparison
// (vtable-layouts.sh): the host's tree with every interface version, and converters as the
// plug-ins declare them, with the virtual destructor after the five operations.
#include "TaskConverter.h"

#define LAYOUT_TREE_ONLY
#include "AbiHost.cpp"

class CExporterLayout : public ITaskExporter {
public:
    void Release() override { delete this; }
    const char* GetMenuText() const override { return ""; }
    const char* GetFileFilter() const override { return ""; }
    const char* GetDefaultExtension() const override { return ""; }
    bool Export(ITaskTree*, const char*) override { return false; }
    virtual ~CExporterLayout() = default;
};

class CImporterLayout : public ITaskImporter {
public:
    void Release() override { delete this; }
    const char* GetMenuText() const override { return ""; }
    const char* GetFileFilter() const override { return ""; }
    const char* GetDefaultExtension() const override { return ""; }
    bool Import(const char*, ITaskTree*) override { return false; }
    virtual ~CImporterLayout() = default;
};

void operator delete(void*, decltype(sizeof 0)) noexcept {}
void operator delete(void*) noexcept {}

ITaskExporter* MakeExporterLayout() { return new (nullptr) CExporterLayout; }
ITaskImporter* MakeImporterLayout() { return new (nullptr) CImporterLayout; }
ITaskTreeEx2* MakeTreeLayout() { return new (nullptr) CAbiTree; }
