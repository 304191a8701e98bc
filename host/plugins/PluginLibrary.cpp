/*
 * Loads a converter library and holds its entry points while the object lives. The platform half
 * at the top gives both systems the same helper functions, so the class itself needs little
 * conditional code. The constructor turns a name into a path, loads the file and looks up three
 * entry points. Callers then check the version before they ask for an exporter or importer, and
 * release that converter before the destructor unloads the code it runs.
 */
#include "PluginLibrary.h"

#ifdef _WIN32
#include "DynamicLibrary.h"
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <system_error>

#include "HostError.h"

namespace {

#ifdef _WIN32
// The system's loader: a DLL by its path, its entry points by their plain names.
extern "C" __declspec(dllimport) unsigned long __stdcall GetModuleFileNameA(void* hModule, char* szFileName,
                                                                            unsigned long nSize);
constexpr const char* kPluginExtension = ".dll";

void* OpenLibrary(const std::string& sPath) { return platform::LoadLibraryA(sPath.c_str()); }
std::string LoadError() { return "the system cannot load it"; }
void CloseLibrary(void* hLibrary) { platform::FreeLibrary(static_cast<HMODULE>(hLibrary)); }
template <typename Fn>
Fn Entry(void* hLibrary, const char* szName)
{
    return reinterpret_cast<Fn>(platform::GetProcAddress(static_cast<HMODULE>(hLibrary), szName));
}
#else
constexpr const char* kPluginExtension = ".so";

// RTLD_NOW makes an unresolved function fail the load here instead of a later call; RTLD_LOCAL
// keeps the plug-in's symbols from serving libraries loaded after it.
void* OpenLibrary(const std::string& sPath) { return dlopen(sPath.c_str(), RTLD_NOW | RTLD_LOCAL); }
std::string LoadError()
{
    // dlerror gives null when no error is pending, which a std::string must not be built from.
    const char* szError = dlerror();
    return szError ? szError : "unknown error";
}
void CloseLibrary(void* hLibrary) { dlclose(hLibrary); }
template <typename Fn>
Fn Entry(void* hLibrary, const char* szName)
{
    return reinterpret_cast<Fn>(dlsym(hLibrary, szName));
}
#endif

}  // namespace

std::string CPluginLibrary::ExecutableDir()
{
#ifdef _WIN32
    char szPath[1024] = {};
    unsigned long n = GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    // A result as large as the buffer means the path was cut off, so the current folder is used
    // instead.
    if (n == 0 || n >= sizeof szPath)
        return ".";
    return std::filesystem::path(szPath).parent_path().string();
#else
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
#endif
}

CPluginLibrary::CPluginLibrary(const std::string& sNameOrPath) : m_sName(sNameOrPath)
{
    namespace fs = std::filesystem;
    if (sNameOrPath.empty())
        throw CHostError("no plug-in named");
    // The letter after the dot tells the systems apart: 'd' of ".dll" also accepts a backslash as
    // separator.
    if (sNameOrPath.find_first_of(kPluginExtension[1] == 'd' ? "/\\" : "/") != std::string::npos) {
        m_sPath = sNameOrPath;
    } else {
        std::string sFile = sNameOrPath;
        // "ganttconv" becomes "ganttconv.so", while "ganttconv.so" stays as it is.
        if (fs::path(sFile).extension() != kPluginExtension)
            sFile += kPluginExtension;
        m_sPath = (fs::path(ExecutableDir()) / sFile).string();
    }
    std::error_code ec;
    if (!fs::is_regular_file(m_sPath, ec))
        throw CHostError("unknown plug-in " + sNameOrPath + ": no file " + m_sPath);

    m_hLibrary = OpenLibrary(m_sPath);
    if (!m_hLibrary)
        throw CHostError("cannot load plug-in " + m_sPath + ": " + LoadError());
    m_pfnGetVersion = Entry<PFN_GetInterfaceVersion>(m_hLibrary, "GetInterfaceVersion");
    m_pfnCreateExporter = Entry<PFN_CreateExportInterface>(m_hLibrary, "CreateExportInterface");
    m_pfnCreateImporter = Entry<PFN_CreateImportInterface>(m_hLibrary, "CreateImportInterface");
    if (!m_pfnGetVersion) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed by hand.
        CloseLibrary(m_hLibrary);
        throw CHostError(m_sPath + " is not a task converter plug-in (it exports no GetInterfaceVersion)");
    }
}

// ImportWithPlugin and ExportWithPlugin declare the library before the converter pointer, so the
// converter is released first.
CPluginLibrary::~CPluginLibrary() { CloseLibrary(m_hLibrary); }

void CPluginLibrary::RequireKnownVersion() const
{
    // The match is exact: an older plug-in is refused as well as a newer one.
    int nVersion = InterfaceVersion();
    if (nVersion != TASKCONV_INTERFACE_VERSION)
        throw CHostError("plug-in " + m_sName + " speaks interface version " + std::to_string(nVersion) +
                         "; this host knows version " + std::to_string(TASKCONV_INTERFACE_VERSION));
}

ExporterPtr CPluginLibrary::CreateExporter() const
{
    return ExporterPtr(m_pfnCreateExporter ? m_pfnCreateExporter() : nullptr);
}

ImporterPtr CPluginLibrary::CreateImporter() const
{
    return ImporterPtr(m_pfnCreateImporter ? m_pfnCreateImporter() : nullptr);
}
