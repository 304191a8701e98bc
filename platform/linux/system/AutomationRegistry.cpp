#include "AutomationRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "IniText.h"

namespace platform {

namespace {

struct InProcessServer {
    DWORD dwCookie;
    std::string sProgID;
    AutomationServerFactory factory;
};

struct RegistryState {
    std::vector<InProcessServer> servers;
    DWORD dwNextCookie = 1;
    std::map<std::string, std::string> parameters;
    // The library that serves a ProgID that the registry file does not name.
    std::map<std::string, std::string> defaults;
    // Loaded server libraries by path; never unloaded, as their objects may still be alive.
    std::map<std::string, void*> libraries;
    // The libraries that created objects of each ProgID, for their held-back changes.
    std::map<std::string, std::vector<void*>> servingLibraries;
    bool bLastConversionLost = false;
};

RegistryState& State()
{
    static RegistryState s_state;
    return s_state;
}

struct RegistryEntry {
    std::string sLibrary;
    std::optional<std::string> sParameter;
};

// The section of the ProgID in the registry file; nothing when the file or section is missing.
std::optional<RegistryEntry> ReadRegistry(const std::string& sPath, const std::string& sProgID)
{
    std::ifstream in(sPath);
    if (!in)
        return std::nullopt;
    std::optional<RegistryEntry> entry;
    bool bInSection = false;
    std::string sLine;
    while (std::getline(in, sLine)) {
        std::string_view s = TrimIniSpace(sLine);
        if (IsIniBlankOrComment(s))
            continue;
        std::string sName, sValue;
        // Any line that begins '[' ends the section; only a well-formed one opens another.
        if (s.front() == '[') {
            bInSection = ParseIniSection(s, sName) && sName == sProgID;
            if (bInSection && !entry)
                entry = RegistryEntry{};
            continue;
        }
        if (!bInSection || !ParseIniEntry(s, sName, sValue))
            continue;
        if (sName == "library")
            entry->sLibrary = sValue;
        else if (sName == "parameter")
            entry->sParameter = sValue;
    }
    return entry;
}

}  // namespace

DWORD RegisterAutomationServer(const char* szProgID, AutomationServerFactory factory)
{
    RegistryState& s = State();
    DWORD dwCookie = s.dwNextCookie++;
    s.servers.push_back({dwCookie, szProgID ? szProgID : "", std::move(factory)});
    return dwCookie;
}

void RevokeAutomationServer(DWORD dwCookie)
{
    auto& servers = State().servers;
    for (auto it = servers.begin(); it != servers.end(); ++it)
        if (it->dwCookie == dwCookie) {
            servers.erase(it);
            return;
        }
}

void SetAutomationServerParameter(const char* szProgID, const char* szParameter)
{
    if (!szProgID)
        return;
    if (szParameter)
        State().parameters[szProgID] = szParameter;
    else
        State().parameters.erase(szProgID);
}

std::string GetServerRegistryPath()
{
    if (const char* sz = std::getenv("TASKCONV_SERVER_REGISTRY"); sz && *sz)
        return sz;
    std::filesystem::path config = UserConfigDir();
    return config.empty() ? std::string() : (config / "taskconv" / "servers.ini").string();
}

void SetDefaultAutomationServerLibrary(const char* szProgID, const char* szLibrary)
{
    if (!szProgID)
        return;
    if (szLibrary)
        State().defaults[szProgID] = szLibrary;
    else
        State().defaults.erase(szProgID);
}

namespace {

// The library that serves the ProgID, loaded: the registry file's, else the default one.
// S_OK with the library and the registry's parameter, or the failure to report.
HRESULT LoadServerLibrary(const std::string& sProgID, void*& hLibrary, std::optional<std::string>& sParameter)
{
    RegistryState& s = State();
    hLibrary = nullptr;
    std::filesystem::path library;
    const std::string sRegistry = GetServerRegistryPath();
    std::optional<RegistryEntry> entry = sRegistry.empty() ? std::nullopt : ReadRegistry(sRegistry, sProgID);
    if (entry && !entry->sLibrary.empty()) {
        library = entry->sLibrary;
        if (library.is_relative())
            library = std::filesystem::path(sRegistry).parent_path() / library;
        sParameter = entry->sParameter;
    } else if (auto it = s.defaults.find(sProgID); it != s.defaults.end()) {
        library = it->second;
        sParameter = entry ? entry->sParameter : std::nullopt;
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    std::string sLibrary = library.lexically_normal().string();
    void*& hLoaded = s.libraries[sLibrary];
    if (!hLoaded)
        hLoaded = dlopen(sLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!hLoaded) {
        s.libraries.erase(sLibrary);
        return CO_E_DLLNOTFOUND;
    }
    hLibrary = hLoaded;
    return S_OK;
}

}  // namespace

HRESULT CreateAutomationObject(const char* szProgID, IDispatch** ppObject)
{
    if (!ppObject)
        return E_POINTER;
    *ppObject = nullptr;
    if (!szProgID || !*szProgID)
        return REGDB_E_CLASSNOTREG;
    RegistryState& s = State();
    std::string sProgID = szProgID;
    auto itParameter = s.parameters.find(sProgID);
    // The newest in-process registration wins.
    for (auto it = s.servers.rbegin(); it != s.servers.rend(); ++it) {
        if (it->sProgID != sProgID)
            continue;
        std::string sParameter = itParameter != s.parameters.end() ? itParameter->second : "";
        AutomationServerFactory factory = it->factory;
        HRESULT hr = factory(sParameter.c_str(), ppObject);
        if (SUCCEEDED(hr) && !*ppObject)
            hr = E_FAIL;
        return hr;
    }

    void* hLibrary = nullptr;
    std::optional<std::string> sRegistryParameter;
    if (HRESULT hr = LoadServerLibrary(sProgID, hLibrary, sRegistryParameter); FAILED(hr))
        return hr;
    auto pfnCreate =
        reinterpret_cast<PFN_CreateAutomationServerObject>(dlsym(hLibrary, AUTOMATION_SERVER_ENTRY_POINT));
    if (!pfnCreate)
        return CO_E_ERRORINDLL;
    std::string sParameter =
        itParameter != s.parameters.end() ? itParameter->second : sRegistryParameter.value_or("");
    HRESULT hr = pfnCreate(szProgID, sParameter.c_str(), ppObject);
    std::vector<void*>& serving = s.servingLibraries[sProgID];
    if (std::find(serving.begin(), serving.end(), hLibrary) == serving.end())
        serving.push_back(hLibrary);
    if (SUCCEEDED(hr) && !*ppObject)
        hr = E_FAIL;
    if (FAILED(hr) && *ppObject) {
        (*ppObject)->Release();
        *ppObject = nullptr;
    }
    return hr;
}

HRESULT CommitAutomationChanges(const char* szProgID, AutomationChangeReport& report)
{
    report = AutomationChangeReport{};
    if (!szProgID)
        return S_OK;
    auto it = State().servingLibraries.find(szProgID);
    if (it == State().servingLibraries.end())
        return S_OK;
    HRESULT hrAll = S_OK;
    for (void* hLibrary : it->second) {
        auto pfnCommit = reinterpret_cast<PFN_CommitAutomationServerChanges>(
            dlsym(hLibrary, AUTOMATION_SERVER_COMMIT_ENTRY_POINT));
        if (!pfnCommit)
            continue;
        AutomationChangeReport one;
        const HRESULT hr = pfnCommit(szProgID, &one);
        if (report.sSource.empty())
            report.sSource = one.sSource;
        report.done.insert(report.done.end(), one.done.begin(), one.done.end());
        report.notDone.insert(report.notDone.end(), one.notDone.begin(), one.notDone.end());
        if (FAILED(hr))
            hrAll = hr;
        else if (hr != S_OK && hrAll == S_OK)
            hrAll = hr;
    }
    return hrAll;
}

std::size_t CancelAutomationChanges(const char* szProgID)
{
    if (!szProgID)
        return 0;
    auto it = State().servingLibraries.find(szProgID);
    if (it == State().servingLibraries.end())
        return 0;
    std::size_t nDropped = 0;
    for (void* hLibrary : it->second)
        if (auto pfnCancel = reinterpret_cast<PFN_CancelAutomationServerChanges>(
                dlsym(hLibrary, AUTOMATION_SERVER_CANCEL_ENTRY_POINT)))
            nDropped += pfnCancel(szProgID);
    return nDropped;
}

void NoteTextConversion(bool bUsedDefaultChar) { State().bLastConversionLost = bUsedDefaultChar; }

bool TakeTextConversionLoss()
{
    const bool bLost = State().bLastConversionLost;
    State().bLastConversionLost = false;
    return bLost;
}

HRESULT CheckAutomationServerParameter(const char* szProgID, const char* szParameter, std::string& sWhy)
{
    sWhy.clear();
    if (!szProgID || !*szProgID)
        return REGDB_E_CLASSNOTREG;
    RegistryState& s = State();
    const std::string sProgID = szProgID;
    for (const InProcessServer& server : s.servers)
        if (server.sProgID == sProgID)
            return S_OK;  // its own business
    void* hLibrary = nullptr;
    std::optional<std::string> sRegistryParameter;
    if (HRESULT hr = LoadServerLibrary(sProgID, hLibrary, sRegistryParameter); FAILED(hr))
        return hr;
    auto pfnCheck =
        reinterpret_cast<PFN_CheckAutomationServerParameter>(dlsym(hLibrary, AUTOMATION_SERVER_CHECK_ENTRY_POINT));
    if (!pfnCheck)
        return S_OK;
    std::string sParameter = szParameter ? szParameter : sRegistryParameter.value_or("");
    char szWhy[1024] = {};
    HRESULT hr = pfnCheck(szProgID, sParameter.c_str(), szWhy, sizeof szWhy);
    szWhy[sizeof szWhy - 1] = '\0';
    sWhy = szWhy;
    return hr;
}

}  // namespace platform
