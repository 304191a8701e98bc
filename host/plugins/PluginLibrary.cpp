#include "PluginLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "HostError.h"

namespace {

// The number of single-character insertions, deletions and substitutions that turn a into b.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t nDiagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t nAbove = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, nDiagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            nDiagonal = nAbove;
        }
    }
    return row[b.size()];
}

// "; did you mean ganttconv?" for a name a slip away from a plug-in of this project, else "".
std::string Suggestion(const std::string& sName)
{
    std::string sBest;
    std::size_t nBest = 3;
    for (const char* szKnown : {"ganttconv", "mindmapconv", "outlooktasks"}) {
        const std::size_t n = EditDistance(sName, szKnown);
        if (n < nBest) {
            nBest = n;
            sBest = szKnown;
        }
    }
    return sBest.empty() ? std::string() : "; did you mean " + sBest + "?";
}

template <typename Fn>
Fn Entry(void* hLibrary, const char* szName)
{
    return reinterpret_cast<Fn>(dlsym(hLibrary, szName));
}

}  // namespace

std::string CPluginLibrary::ExecutableDir()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

CPluginLibrary::CPluginLibrary(const std::string& sNameOrPath) : m_sName(sNameOrPath)
{
    namespace fs = std::filesystem;
    if (sNameOrPath.empty())
        throw CHostError("no plug-in named");
    if (sNameOrPath.find('/') != std::string::npos) {
        m_sPath = sNameOrPath;
    } else {
        std::string sFile = sNameOrPath;
        if (fs::path(sFile).extension() != ".so")
            sFile += ".so";
        m_sPath = (fs::path(ExecutableDir()) / sFile).string();
    }
    std::error_code ec;
    if (!fs::is_regular_file(m_sPath, ec))
        throw CHostError("unknown plug-in " + sNameOrPath + ": no file " + m_sPath +
                         (sNameOrPath.find('/') == std::string::npos ? Suggestion(sNameOrPath) : std::string()));

    m_hLibrary = dlopen(m_sPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hLibrary) {
        const char* szError = dlerror();
        throw CHostError("cannot load plug-in " + m_sPath + ": " + (szError ? szError : "unknown error"));
    }
    m_pfnGetVersion = Entry<PFN_GetInterfaceVersion>(m_hLibrary, "GetInterfaceVersion");
    m_pfnCreateExporter = Entry<PFN_CreateExportInterface>(m_hLibrary, "CreateExportInterface");
    m_pfnCreateImporter = Entry<PFN_CreateImportInterface>(m_hLibrary, "CreateImportInterface");
    if (!m_pfnGetVersion) {
        dlclose(m_hLibrary);
        throw CHostError(m_sPath + " is not a task converter plug-in (it exports no GetInterfaceVersion)");
    }
}

CPluginLibrary::~CPluginLibrary() { dlclose(m_hLibrary); }

void CPluginLibrary::RequireKnownVersion() const
{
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
