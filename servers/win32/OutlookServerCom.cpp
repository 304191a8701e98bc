// The stand-in "Outlook.Application" as an in-process COM server, outlookserver.dll: the same five
// objects and member table as on Linux (OutlookServer.h), each behind a system IDispatch, over the
// task store its class key names. regsvr32 registers the ProgID under the class id below; the
// store, a call log and a call to fail are read from values of the class key when the
// application object is created:
//   HKCR\CLSID\{...}\TaskStore   the store's source ("" or absent: an empty folder in memory;
//                                PATH.json: a JSON folder file)
//   HKCR\CLSID\{...}\CallLog     a file the call log is appended to, one line per call
//   HKCR\CLSID\{...}\FailCall    a log line ("Task(2).Subject") whose call raises an exception
// Items.Remove is held back, as on Linux, until the program commits the removals through the
// library's CommitAutomationServerChanges (or drops them with CancelAutomationServerChanges), which
// the program finds through the class's registration (AutomationRegistry.h of the Windows
// backend); the stores stay open, and their files locked, until then.
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AutomationRegistry.h"
#include "OutlookServer.h"
#include "TaskStoreFactory.h"
#include "Win32Ui.h"

namespace {

using win32::IComClassFactory;
using win32::IComDispatch;
using win32::IComUnknown;

using HKEY = void*;
const HKEY HKEY_CLASSES_ROOT_ = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
constexpr DWORD KEY_READ_ = 0x20019, KEY_WRITE_ = 0x20006;
constexpr DWORD REG_SZ_ = 1;

extern "C" {
__declspec(dllimport) LONG WINAPI
    RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions,
                    DWORD samDesired, void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition);
__declspec(dllimport) LONG WINAPI
    RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
__declspec(dllimport) LONG WINAPI RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                                                 const BYTE* lpData, DWORD cbData);
__declspec(dllimport) LONG WINAPI RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved,
                                                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
__declspec(dllimport) LONG WINAPI RegDeleteTreeA(HKEY hKey, const char* lpSubKey);
__declspec(dllimport) LONG WINAPI RegCloseKey(HKEY hKey);
}

// The class id of this stand-in (not the one of the real program).
constexpr GUID CLSID_OutlookStandIn = {0x7D4B2A61, 0x58C3, 0x4E0F, {0x9B, 0x1D, 0x3A, 0x6E, 0x52, 0xC8, 0x0F, 0x94}};
constexpr char CLSID_TEXT[] = "{7D4B2A61-58C3-4E0F-9B1D-3A6E52C80F94}";
// Asked of an object handed back in an argument: answers the object itself when it is ours.
constexpr GUID IID_OurDispatch = {0x7D4B2A62, 0x58C3, 0x4E0F, {0x9B, 0x1D, 0x3A, 0x6E, 0x52, 0xC8, 0x0F, 0x94}};

constexpr HRESULT CLASS_E_NOAGGREGATION_ = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE_ = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE_ = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_UNKNOWNNAME_ = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT SELFREG_E_CLASS_ = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT S_FALSE_ = 1;

std::atomic<long> g_nObjects{0};
std::atomic<long> g_nLocks{0};

// Every server state made in this process, kept until the program commits or cancels.
std::vector<std::shared_ptr<outlookserver::COutlookServerState>>& States()
{
    static std::vector<std::shared_ptr<outlookserver::COutlookServerState>> s_states;
    return s_states;
}

bool IsOutlook(const char* szProgID) { return szProgID && std::string(szProgID) == outlookserver::OUTLOOK_PROGID; }

std::string ClassKey() { return std::string("CLSID\\") + CLSID_TEXT; }

std::string ReadClassValue(const char* szName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT_, ClassKey().c_str(), 0, KEY_READ_, &hKey) != 0)
        return {};
    char sz[1024] = {};
    DWORD cb = sizeof sz - 1, type = 0;
    std::string s;
    if (RegQueryValueExA(hKey, szName, nullptr, &type, reinterpret_cast<BYTE*>(sz), &cb) == 0 && type == REG_SZ_)
        s = sz;
    RegCloseKey(hKey);
    return s;
}

// One application object's server state and where its call log goes.
struct CSession {
    std::shared_ptr<outlookserver::COutlookServerState> pState;
    std::string sLogPath;
    size_t nWritten = 0;

    void FlushLog()
    {
        const auto& log = pState->Log();
        if (sLogPath.empty() || nWritten >= log.size())
            return;
        if (std::FILE* f = std::fopen(sLogPath.c_str(), "ab")) {
            for (; nWritten < log.size(); ++nWritten)
                std::fprintf(f, "%s\n", log[nWritten].c_str());
            std::fclose(f);
        }
    }
};

// A server object behind the system's IDispatch.
class CComObject final : public IComDispatch {
public:
    CComObject(platform::IDispatch* pObject, std::shared_ptr<CSession> pSession)
        : m_pObject(pObject), m_pSession(std::move(pSession))
    {
        ++g_nObjects;
    }

    HRESULT WINAPI QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == win32::IID_IUnknown || riid == win32::IID_IDispatch || riid == IID_OurDispatch) {
            AddRef();
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return ++m_nRefs; }
    ULONG WINAPI Release() override
    {
        ULONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT WINAPI GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT WINAPI GetTypeInfo(UINT, win32::LCID, void** ppTInfo) override
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    // Late-bound callers use the DISPIDs; the stand-in knows no names.
    HRESULT WINAPI GetIDsOfNames(REFIID, OLECHAR**, UINT cNames, win32::LCID, DISPID* rgDispId) override
    {
        for (UINT i = 0; rgDispId && i < cNames; ++i)
            rgDispId[i] = -1;
        return DISP_E_UNKNOWNNAME_;
    }
    HRESULT WINAPI Invoke(DISPID dispid, REFIID riid, win32::LCID, WORD wFlags, DISPPARAMS* pParams,
                          VARIANT* pResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        if (riid != win32::IID_NULL)
            return DISP_E_UNKNOWNINTERFACE_;
        try {
            return Call(dispid, wFlags, pParams, pResult, pExcepInfo, puArgErr);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    ~CComObject()
    {
        m_pObject->Release();
        m_pSession->FlushLog();
        --g_nObjects;
    }

    HRESULT Call(DISPID dispid, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult, EXCEPINFO* pExcepInfo,
                 UINT* puArgErr)
    {
        // An object of ours passed back goes to the server as the object it stands for.
        std::vector<VARIANT> args;
        DISPPARAMS params{};
        if (pParams) {
            args.assign(pParams->rgvarg, pParams->rgvarg + pParams->cArgs);
            for (VARIANT& v : args)
                if (v.vt == VT_DISPATCH && v.pdispVal) {
                    auto* pUnknown = reinterpret_cast<IComUnknown*>(v.pdispVal);
                    void* pOurs = nullptr;
                    if (FAILED(pUnknown->QueryInterface(IID_OurDispatch, &pOurs)) || !pOurs)
                        return E_INVALIDARG;
                    static_cast<CComObject*>(pOurs)->Release();
                    v.pdispVal = static_cast<CComObject*>(pOurs)->m_pObject;
                }
            params = DISPPARAMS{args.empty() ? nullptr : args.data(), pParams->rgdispidNamedArgs, pParams->cArgs,
                                pParams->cNamedArgs};
        }
        VARIANT result;
        platform::VariantInit(&result);
        HRESULT hr = m_pObject->Invoke(dispid, wFlags, &params, &result, pExcepInfo, puArgErr);
        m_pSession->FlushLog();
        if (FAILED(hr))
            return hr;
        if (result.vt == VT_DISPATCH && result.pdispVal) {
            auto* pObject = new CComObject(result.pdispVal, m_pSession);
            result.pdispVal = reinterpret_cast<platform::IDispatch*>(static_cast<IComDispatch*>(pObject));
        }
        if (pResult)
            *pResult = result;
        else if (result.vt == VT_DISPATCH && result.pdispVal)
            reinterpret_cast<IComDispatch*>(result.pdispVal)->Release();
        else
            platform::VariantClear(&result);
        return hr;
    }

    platform::IDispatch* m_pObject;
    std::shared_ptr<CSession> m_pSession;
    std::atomic<ULONG> m_nRefs{1};
};

class CClassFactory final : public IComClassFactory {
public:
    HRESULT WINAPI QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == win32::IID_IUnknown || riid == win32::IID_IClassFactory) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The one factory lives as long as the library.
    ULONG WINAPI AddRef() override { return 2; }
    ULONG WINAPI Release() override { return 1; }

    HRESULT WINAPI CreateInstance(IComUnknown* pUnkOuter, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION_;
        try {
            auto pSession = std::make_shared<CSession>();
            const std::string sSource = ReadClassValue("TaskStore");
            pSession->pState = std::make_shared<outlookserver::COutlookServerState>(
                outlookserver::OpenTaskStore(sSource), sSource.empty() ? "memory:" : sSource);
            States().push_back(pSession->pState);
            pSession->sLogPath = ReadClassValue("CallLog");
            if (std::string sFail = ReadClassValue("FailCall"); !sFail.empty())
                pSession->pState->FailCall(sFail, E_FAIL);
            auto* pObject = new CComObject(outlookserver::CreateOutlookApplication(pSession->pState), pSession);
            HRESULT hr = pObject->QueryInterface(riid, ppv);
            pObject->Release();
            return hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return CO_E_SERVER_EXEC_FAILURE;
        }
    }
    HRESULT WINAPI LockServer(BOOL fLock) override
    {
        fLock ? ++g_nLocks : --g_nLocks;
        return S_OK;
    }
};

CClassFactory g_factory;

bool SetKeyValue(const std::string& sKey, const char* szName, const std::string& sValue)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT_, sKey.c_str(), 0, nullptr, 0, KEY_WRITE_, nullptr, &hKey, nullptr) != 0)
        return false;
    LONG n = RegSetValueExA(hKey, szName, 0, REG_SZ_, reinterpret_cast<const BYTE*>(sValue.c_str()),
                            static_cast<DWORD>(sValue.size() + 1));
    RegCloseKey(hKey);
    return n == 0;
}

std::string ModulePath()
{
    HMODULE hModule = nullptr;
    char sz[1024] = {};
    if (::GetModuleHandleExA(win32::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                 win32::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<const void*>(&ModulePath), &hModule))
        ::GetModuleFileNameA(hModule, sz, sizeof sz);
    return sz;
}

}  // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFIID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_OutlookStandIn)
        return CLASS_E_CLASSNOTAVAILABLE_;
    return g_factory.QueryInterface(riid, ppv);
}

// Held-back removals keep the library loaded.
extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    return g_nObjects == 0 && g_nLocks == 0 && States().empty() ? S_OK : S_FALSE_;
}

extern "C" HRESULT CommitAutomationServerChanges(const char* szProgID, platform::AutomationChangeReport* pReport)
{
    if (!pReport)
        return E_POINTER;
    if (!IsOutlook(szProgID))
        return S_OK;
    try {
        HRESULT hr = S_OK;
        for (const auto& pState : States()) {
            if (pState->PendingRemovals().empty())
                continue;
            if (pReport->sSource.empty())
                pReport->sSource = pState->Source();
            outlookserver::CRemovalOutcome outcome = pState->CommitRemovals();
            pReport->done.insert(pReport->done.end(), outcome.removed.begin(), outcome.removed.end());
            pReport->notDone.insert(pReport->notDone.end(), outcome.kept.begin(), outcome.kept.end());
            if (!outcome.kept.empty())
                hr = S_FALSE_;
        }
        // The stores and their locks go with the run they served.
        States().clear();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" std::size_t CancelAutomationServerChanges(const char* szProgID)
{
    if (!IsOutlook(szProgID))
        return 0;
    std::size_t nDropped = 0;
    for (const auto& pState : States()) {
        nDropped += pState->PendingRemovals().size();
        pState->CancelRemovals();
    }
    States().clear();
    return nDropped;
}

extern "C" HRESULT WINAPI DllRegisterServer()
try {
    const std::string sProgID = outlookserver::OUTLOOK_PROGID;
    const std::string sName = "Outlook.Application stand-in over a task store";
    std::string sPath = ModulePath();
    bool bOk = !sPath.empty() && SetKeyValue(sProgID, nullptr, sName) &&
               SetKeyValue(sProgID + "\\CLSID", nullptr, CLSID_TEXT) && SetKeyValue(ClassKey(), nullptr, sName) &&
               SetKeyValue(ClassKey() + "\\ProgID", nullptr, sProgID) &&
               SetKeyValue(ClassKey() + "\\InprocServer32", nullptr, sPath) &&
               SetKeyValue(ClassKey() + "\\InprocServer32", "ThreadingModel", "Apartment");
    return bOk ? S_OK : SELFREG_E_CLASS_;
} catch (...) {
    return SELFREG_E_CLASS_;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
try {
    // The ProgID goes only while it names this class, so another server's registration stays.
    HKEY hKey = nullptr;
    char sz[64] = {};
    DWORD cb = sizeof sz - 1, type = 0;
    std::string sKey = std::string(outlookserver::OUTLOOK_PROGID) + "\\CLSID";
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT_, sKey.c_str(), 0, KEY_READ_, &hKey) == 0) {
        if (RegQueryValueExA(hKey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(sz), &cb) == 0 &&
            std::string(sz) == CLSID_TEXT) {
            RegCloseKey(hKey);
            RegDeleteTreeA(HKEY_CLASSES_ROOT_, outlookserver::OUTLOOK_PROGID);
        } else {
            RegCloseKey(hKey);
        }
    }
    RegDeleteTreeA(HKEY_CLASSES_ROOT_, ClassKey().c_str());
    return S_OK;
} catch (...) {
    return SELFREG_E_CLASS_;
}
