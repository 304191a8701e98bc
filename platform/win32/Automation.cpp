// Automation objects of api/Automation.h through the system's COM: the ProgID's class from the
// registry (CLSIDFromProgID), the object from CoCreateInstance, and its IDispatch behind the
// dispatch interface of api/Dispatch.h. Arguments and results are the system's own variants
// and BSTRs (OleAuto.cpp); an object that a call returns is handed on behind the same interface.
#include "Automation.h"

#include <atomic>
#include <new>
#include <vector>

#include "CodePage.h"
#include "Win32Ui.h"

namespace platform {

namespace {

constexpr VARTYPE VT_UNKNOWN_ = 13;

class CSystemDispatch final : public IDispatch {
public:
    // Takes over one reference.
    explicit CSystemDispatch(win32::IComDispatch* p) : m_p(p) {}

    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        ULONG n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT Invoke(DISPID dispid, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) override
    {
        // Objects of ours go as the system objects they stand for.
        std::vector<VARIANT> args;
        DISPPARAMS params{};
        if (pParams) {
            args.assign(pParams->rgvarg, pParams->rgvarg + pParams->cArgs);
            for (VARIANT& v : args)
                if (v.vt == VT_DISPATCH && v.pdispVal) {
                    auto* pOurs = dynamic_cast<CSystemDispatch*>(v.pdispVal);
                    if (!pOurs)
                        return E_INVALIDARG;
                    v.pdispVal = reinterpret_cast<IDispatch*>(pOurs->m_p);
                }
            params = DISPPARAMS{args.empty() ? nullptr : args.data(), pParams->rgdispidNamedArgs, pParams->cArgs,
                                pParams->cNamedArgs};
        }
        VARIANT result;
        VariantInit(&result);
        HRESULT hr = m_p->Invoke(dispid, win32::IID_NULL, win32::LOCALE_USER_DEFAULT, wFlags, &params,
                                 pResult ? &result : nullptr, pExcepInfo, puArgErr);
        if (hr == DISP_E_EXCEPTION && pExcepInfo && pExcepInfo->pfnDeferredFillIn) {
            reinterpret_cast<win32::PFNDEFERREDFILLIN>(pExcepInfo->pfnDeferredFillIn)(pExcepInfo);
            pExcepInfo->pfnDeferredFillIn = nullptr;
        }
        if (FAILED(hr) || !pResult)
            return hr;
        if (result.vt == VT_UNKNOWN_) {
            // An object given as IUnknown is taken as the dispatch object it also is, if it is one.
            auto* pUnknown = reinterpret_cast<win32::IComUnknown*>(result.pdispVal);
            void* pDispatch = nullptr;
            if (!pUnknown || FAILED(pUnknown->QueryInterface(win32::IID_IDispatch, &pDispatch)))
                pDispatch = nullptr;
            if (pUnknown)
                pUnknown->Release();
            result.vt = VT_DISPATCH;
            result.pdispVal = reinterpret_cast<IDispatch*>(pDispatch);
        }
        if (result.vt == VT_DISPATCH && result.pdispVal) {
            auto* pObject =
                new (std::nothrow) CSystemDispatch(reinterpret_cast<win32::IComDispatch*>(result.pdispVal));
            if (!pObject) {
                reinterpret_cast<win32::IComDispatch*>(result.pdispVal)->Release();
                return E_OUTOFMEMORY;
            }
            result.pdispVal = pObject;
        }
        VariantClear(pResult);
        *pResult = result;
        return hr;
    }

private:
    ~CSystemDispatch() { m_p->Release(); }

    win32::IComDispatch* m_p;
    std::atomic<ULONG> m_nRefs{1};
};

}  // namespace

HRESULT CreateAutomationObject(const char* szProgID, IDispatch** ppObject)
{
    if (!ppObject)
        return E_POINTER;
    *ppObject = nullptr;
    if (!szProgID)
        return E_INVALIDARG;
    GUID clsid{};
    std::u16string sProgID = AnsiToUtf16(szProgID);
    HRESULT hr = ::CLSIDFromProgID(sProgID.c_str(), &clsid);
    if (FAILED(hr))
        return hr == static_cast<HRESULT>(0x800401F3u) ? REGDB_E_CLASSNOTREG : hr;  // CO_E_CLASSSTRING
    void* pDispatch = nullptr;
    hr = ::CoCreateInstance(clsid, nullptr, win32::CLSCTX_INPROC_SERVER | win32::CLSCTX_LOCAL_SERVER,
                            win32::IID_IDispatch, &pDispatch);
    if (FAILED(hr))
        return hr;
    if (!pDispatch)
        return E_FAIL;
    *ppObject = new (std::nothrow) CSystemDispatch(static_cast<win32::IComDispatch*>(pDispatch));
    if (!*ppObject) {
        static_cast<win32::IComDispatch*>(pDispatch)->Release();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace platform
