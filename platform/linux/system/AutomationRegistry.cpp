#include "AutomationRegistry.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "BoundedFile.h"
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
    // Why the last use of the registry file failed; "" when none did.
    std::string sError;
    // TASKCONV_SERVER_REGISTRY as last seen, and the file it was resolved to then.
    std::string sRegistryName;
    std::string sRegistryPath;
};

RegistryState& State()
{
    static RegistryState s_state;
    return s_state;
}

// Why a file may not be trusted to say what code runs, as ssh judges its own files: the file and
// every folder above it must belong to this user or to root and be writable by no one else. A
// folder that others may write is allowed only with its sticky bit (as /tmp), where no one else
// may rename or remove what this user or root owns. "" when it may be trusted.
std::string UntrustedBecause(const std::string& sPath)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(sPath, ec);
    if (ec)
        return "it cannot be found: " + ec.message();
    const uid_t uid = ::geteuid();
    const auto ownerOk = [&](const struct stat& st) { return st.st_uid == uid || st.st_uid == 0; };
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (!ownerOk(st))
        return "it belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "others may write it";
    // Each folder's entry below it was found to belong to this user or root, so a sticky bit
    // keeps others from replacing it.
    for (std::filesystem::path folder = real.parent_path();; folder = folder.parent_path()) {
        struct stat stFolder {};
        if (::stat(folder.c_str(), &stFolder) != 0)
            return "its folder " + folder.string() + " cannot be examined";
        if (!ownerOk(stFolder))
            return "its folder " + folder.string() + " belongs to another user";
        if ((stFolder.st_mode & (S_IWGRP | S_IWOTH)) && !(stFolder.st_mode & S_ISVTX))
            return "others may write its folder " + folder.string();
        if (folder == folder.root_path() || folder.empty())
            break;
    }
    return std::string();
}

struct RegistryEntry {
    std::string sLibrary;
    std::optional<std::string> sParameter;
};

// The section of the ProgID in the registry file; nothing when the file or section is missing.
// A file that exists but cannot be read or trusted sets sError.
std::optional<RegistryEntry> ReadRegistry(const std::string& sPath, const std::string& sProgID, std::string& sError)
{
    BoundedFile file = ReadBoundedFile(sPath, BOUNDED_SETTINGS_FILE_SIZE);
    if (file.result == BoundedReadResult::Missing)
        return std::nullopt;
    if (file.result != BoundedReadResult::Read) {
        sError = "the server registry " + sPath + " " + BoundedReadFailure(file, BOUNDED_SETTINGS_FILE_SIZE);
        return std::nullopt;
    }
    if (const std::string sWhy = UntrustedBecause(sPath); !sWhy.empty()) {
        sError = "the server registry " + sPath + " is not used: " + sWhy;
        return std::nullopt;
    }
    std::istringstream in(file.sText);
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
    if (const char* sz = std::getenv("TASKCONV_SERVER_REGISTRY"); sz && *sz) {
        // A relative name is resolved once, in the current folder of the first look: a later
        // change of folder does not make it name another file.
        RegistryState& s = State();
        if (s.sRegistryName != sz) {
            std::error_code ec;
            const std::filesystem::path absolute = std::filesystem::absolute(sz, ec);
            s.sRegistryName = sz;
            s.sRegistryPath = ec ? std::string(sz) : absolute.lexically_normal().string();
        }
        return s.sRegistryPath;
    }
    std::filesystem::path config = UserConfigDir();
    return config.empty() ? std::string() : (config / "taskconv" / "servers.ini").string();
}

std::string GetAutomationRegistryError() { return State().sError; }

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
    s.sError.clear();
    std::filesystem::path library;
    const std::string sRegistry = GetServerRegistryPath();
    std::optional<RegistryEntry> entry =
        sRegistry.empty() ? std::nullopt : ReadRegistry(sRegistry, sProgID, s.sError);
    if (!s.sError.empty())
        return CO_E_DLLNOTFOUND;
    const bool bNamed = entry && !entry->sLibrary.empty();
    if (bNamed) {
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
    const std::string sNamed =
        "the server registry " + sRegistry + " names the library " + sLibrary + " for " + sProgID + ", which ";
    void*& hLoaded = s.libraries[sLibrary];
    if (!hLoaded) {
        // Code runs from what the registry names: only from a file no one else could have put there.
        if (const std::string sWhy = bNamed ? UntrustedBecause(sLibrary) : std::string(); !sWhy.empty()) {
            s.libraries.erase(sLibrary);
            s.sError = sNamed + "is not loaded: " + sWhy;
            return CO_E_DLLNOTFOUND;
        }
        hLoaded = dlopen(sLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!hLoaded) {
        const char* szWhy = dlerror();
        s.libraries.erase(sLibrary);
        if (bNamed)
            s.sError = sNamed + "cannot be loaded: " + (szWhy ? szWhy : "unknown error");
        return CO_E_DLLNOTFOUND;
    }
    hLibrary = hLoaded;
    if (bNamed && !dlsym(hLibrary, AUTOMATION_SERVER_ENTRY_POINT))
        s.sError = sNamed + "has no entry point " + AUTOMATION_SERVER_ENTRY_POINT;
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
