/*
 * Implements length-prefixed strings, the variants that may own them, and the conversion of a
 * day-count date to calendar fields. A string pointer addresses the text just behind its byte
 * count, so allocating, measuring and freeing must all step over the same prefix. Clearing and
 * copying variants build on these functions for strings and on reference counts for objects.
 */
#include "OleAuto.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CivilDate.h"
#include "Dispatch.h"

namespace platform {

// A null pch gives cch zero characters for the caller to fill in.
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
    // The terminator is not part of the stored length.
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

// The stored count is in bytes: a two-character text holds 4 and gives 2. Characters after an
// embedded zero are counted too.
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
    // Leaves the variant empty, so clearing it again releases nothing.
    VariantInit(pv);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvDest, const VARIANT* pvSrc)
{
    if (!pvDest || !pvSrc)
        return E_POINTER;
    // Clearing the destination would otherwise free the very value about to be copied.
    if (pvDest == pvSrc)
        return S_OK;
    VariantClear(pvDest);
    std::memcpy(pvDest, pvSrc, sizeof *pvDest);
    if (pvSrc->vt == VT_BSTR && pvSrc->bstrVal) {
        pvDest->bstrVal = SysAllocString(BstrView(pvSrc->bstrVal));
        if (!pvDest->bstrVal) {
            // The bytes copied above still point at the source's string; left there, both variants
            // would free it.
            VariantInit(pvDest);
            return E_OUTOFMEMORY;
        }
    } else if (pvSrc->vt == VT_DISPATCH && pvSrc->pdispVal) {
        // The two variants now share the object, and each releases its own reference when cleared.
        pvSrc->pdispVal->AddRef();
    }
    return S_OK;
}

int VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* pSystemTime)
{
    if (!pSystemTime || !std::isfinite(vtime))
        return FALSE;
    // Whole day and time of day, the time rounded to the nearest second.
    double dDay = std::trunc(vtime);
    // The fraction counts forward even before day 0: -1.25 is day -1 at 21600 seconds, so 29
    // December 1899, 06:00.
    long nSeconds = std::lround(std::fabs(vtime - dDay) * 86400.0);
    // Rounding can reach a full day: 0.999999 gives 86400 seconds, which becomes day 1 at
    // midnight.
    if (nSeconds >= 86400) {
        nSeconds -= 86400;
        dDay += vtime >= 0 ? 1.0 : -1.0;
    }
    // Checked before the cast, so the day number fits a long.
    if (dDay < -657434.0 || dDay > 2958465.0)
        return FALSE;
    const long nDay = static_cast<long>(dDay);
    // Day 0 is 30 December 1899, 25569 days before 1 January 1970.
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(nDay - 25569, y, m, d);
    if (y < 100 || y > 9999)
        return FALSE;
    SYSTEMTIME& st = *pSystemTime;
    st.wYear = static_cast<std::uint16_t>(y);
    st.wMonth = static_cast<std::uint16_t>(m);
    st.wDay = static_cast<std::uint16_t>(d);
    // Day 0 was a Saturday.
    st.wDayOfWeek = static_cast<std::uint16_t>(((nDay % 7) + 7 + 6) % 7);
    st.wHour = static_cast<std::uint16_t>(nSeconds / 3600);
    st.wMinute = static_cast<std::uint16_t>(nSeconds / 60 % 60);
    st.wSecond = static_cast<std::uint16_t>(nSeconds % 60);
    st.wMilliseconds = 0;
    return TRUE;
}

}  // namespace platform
