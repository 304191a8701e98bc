// One plug-in library loaded with dlopen, as the host loads it, and the converters it hands out.
#pragma once

#include <memory>
#include <string>

#include "TaskConverter.h"

// Converters are destroyed by their own Release, never by delete.
struct CReleaseConverter {
    template <typename T>
    void operator()(T* p) const
    {
        if (p)
            p->Release();
    }
};
using ExporterPtr = std::unique_ptr<ITaskExporter, CReleaseConverter>;
using ImporterPtr = std::unique_ptr<ITaskImporter, CReleaseConverter>;

class CPluginLibrary {
public:
    // Loads a plug-in by name ("ganttconv" or "ganttconv.so", looked for next to the running
    // executable) or by path (anything with a '/'). Throws CHostError when the file is missing,
    // cannot be loaded or exports no GetInterfaceVersion.
    explicit CPluginLibrary(const std::string& sNameOrPath);
    // Unloads the library: every converter it handed out must be released before.
    ~CPluginLibrary();
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    // The file that was loaded.
    const std::string& Path() const { return m_sPath; }
    int InterfaceVersion() const { return m_pfnGetVersion(); }
    // Throws CHostError unless the library speaks the interface version this host knows.
    void RequireKnownVersion() const;
    bool HasExporter() const { return m_pfnCreateExporter != nullptr; }
    bool HasImporter() const { return m_pfnCreateImporter != nullptr; }
    // Null when the library has no such entry point or its create call fails.
    ExporterPtr CreateExporter() const;
    ImporterPtr CreateImporter() const;

    // The folder of the running executable (from /proc/self/exe).
    static std::string ExecutableDir();

private:
    std::string m_sName;
    std::string m_sPath;
    void* m_hLibrary = nullptr;
    PFN_GetInterfaceVersion m_pfnGetVersion = nullptr;
    PFN_CreateExportInterface m_pfnCreateExporter = nullptr;
    PFN_CreateImportInterface m_pfnCreateImporter = nullptr;
};
