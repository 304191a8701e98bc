#include "Variant.h"

#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "Dispatch.h"

namespace platform {

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch)
{
    // The length in bytes sits in front of the text, as the platform keeps it.
    auto* pBlock =
        static_cast<char*>(std::malloc(sizeof(std::uint32_t) + (static_cast<size_t>(cch) + 1) * sizeof(OLECHAR)));
    if (!pBlock)
        return nullptr;
    std::uint32_t nBytes = cch * sizeof(OLECHAR);
    std::memcpy(pBlock, &nBytes, sizeof nBytes);
    auto* pText = reinterpret_cast<OLECHAR*>(pBlock + sizeof nBytes);
    if (pch)
        std::memcpy(pText, pch, static_cast<size_t>(cch) * sizeof(OLECHAR));
    else
        std::memset(pText, 0, static_cast<size_t>(cch) * sizeof(OLECHAR));
    pText[cch] = 0;
    return pText;
}

BSTR SysAllocString(const OLECHAR* sz)
{
    if (!sz)
        return nullptr;
    return SysAllocString(std::u16string_view(sz));
}

BSTR SysAllocString(std::u16string_view s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(reinterpret_cast<char*>(bstr) - sizeof(std::uint32_t));
}

UINT SysStringLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    std::uint32_t nBytes;
    std::memcpy(&nBytes, reinterpret_cast<char*>(bstr) - sizeof nBytes, sizeof nBytes);
    return nBytes / sizeof(OLECHAR);
}

std::u16string_view BstrView(BSTR bstr)
{
    return bstr ? std::u16string_view(bstr, SysStringLen(bstr)) : std::u16string_view();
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

COleVariant::COleVariant(short nSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    if (vtSrc == VT_I4) {
        vt = VT_I4;
        lVal = nSrc;
    } else if (vtSrc == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = nSrc ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = VT_I2;
        iVal = nSrc;
    }
}

COleVariant::COleVariant(long lSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    if (vtSrc == VT_I2) {
        vt = VT_I2;
        iVal = static_cast<SHORT>(lSrc);
    } else {
        vt = VT_I4;
        lVal = static_cast<LONG>(lSrc);
    }
}

COleVariant::COleVariant(const char* szSrc)
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(AnsiToUtf16(szSrc ? szSrc : ""));
}

COleVariant& COleVariant::operator=(const COleVariant& src)
{
    VariantCopy(this, &src);
    return *this;
}

const char* VarTypeName(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
        return "VT_EMPTY";
    case VT_I2:
        return "VT_I2";
    case VT_I4:
        return "VT_I4";
    case VT_R8:
        return "VT_R8";
    case VT_DATE:
        return "VT_DATE";
    case VT_BSTR:
        return "VT_BSTR";
    case VT_DISPATCH:
        return "VT_DISPATCH";
    case VT_BOOL:
        return "VT_BOOL";
    case VT_VARIANT:
        return "VT_VARIANT";
    default:
        return "VT_?";
    }
}

}  // namespace platform
