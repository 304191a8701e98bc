// The automation strings and variants of api/OleAuto.h: strings are the system's BSTRs
// (oleaut32), so a string made by a server in another module is freed by the same allocator.
// Variants hold the objects of api/Dispatch.h, which are not the system's interfaces, so the
// variant functions of this file (not oleaut32's) release and copy them.
#include "OleAuto.h"

#include <cstring>

#include "Dispatch.h"
#include "Win32Ui.h"

namespace platform {

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) { return ::SysAllocStringLen(pch, cch); }

BSTR SysAllocString(const OLECHAR* sz)
{
    if (!sz)
        return nullptr;
    return SysAllocString(std::u16string_view(sz));
}

BSTR SysAllocString(std::u16string_view s) { return ::SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

void SysFreeString(BSTR bstr)
{
    if (bstr)
        ::SysFreeString(bstr);
}

UINT SysStringLen(BSTR bstr) { return bstr ? ::SysStringLen(bstr) : 0; }

std::u16string_view BstrView(BSTR bstr)
{
    return bstr ? std::u16string_view(bstr, ::SysStringLen(bstr)) : std::u16string_view();
}

void VariantInit(VARIANT* pv)
{
    std::memset(pv, 0, sizeof *pv);
    pv->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pv)
{
    if (!pv)
        return E_POINTER;
    if (pv->vt == VT_BSTR)
        SysFreeString(pv->bstrVal);
    else if (pv->vt == VT_DISPATCH && pv->pdispVal)
        pv->pdispVal->Release();
    VariantInit(pv);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvDest, const VARIANT* pvSrc)
{
    if (!pvDest || !pvSrc)
        return E_POINTER;
    if (pvDest == pvSrc)
        return S_OK;
    VariantClear(pvDest);
    std::memcpy(pvDest, pvSrc, sizeof *pvDest);
    if (pvSrc->vt == VT_BSTR && pvSrc->bstrVal) {
        pvDest->bstrVal = SysAllocString(BstrView(pvSrc->bstrVal));
        if (!pvDest->bstrVal) {
            VariantInit(pvDest);
            return E_OUTOFMEMORY;
        }
    } else if (pvSrc->vt == VT_DISPATCH && pvSrc->pdispVal) {
        pvSrc->pdispVal->AddRef();
    }
    return S_OK;
}

int VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* pSystemTime)
{
    static_assert(sizeof(SYSTEMTIME) == 16);
    return pSystemTime && ::VariantTimeToSystemTime(vtime, pSystemTime) ? TRUE : FALSE;
}

}  // namespace platform
