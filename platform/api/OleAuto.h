// The automation variant and its UTF-16 string, as OLE Automation has them: the types are global
// like the platform's own; the functions live in namespace platform. Strings are allocated with
// the C heap, so a string made by one module (a server) can be freed by another (the plug-in).
#pragma once

#include <string>
#include <string_view>

#include "SystemTime.h"
#include "WinUser.h"

namespace platform {
class IDispatch;
}

using OLECHAR = char16_t;
// A length-prefixed, zero-terminated UTF-16 string; null stands for "".
using BSTR = OLECHAR*;
using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
// Days since 30 December 1899, the fraction the time of day.
using DATE = double;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        SHORT iVal;
        VARIANT_BOOL boolVal;
        double dblVal;
        DATE date;
        BSTR bstrVal;
        platform::IDispatch* pdispVal;
    };
};

namespace platform {

// Null for a null input.
BSTR SysAllocString(const OLECHAR* sz);
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
BSTR SysAllocString(std::u16string_view s);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
// The string's text ("" for null).
std::u16string_view BstrView(BSTR bstr);

void VariantInit(VARIANT* pv);
// Frees a string, releases an object; leaves VT_EMPTY.
HRESULT VariantClear(VARIANT* pv);
// Deep copy: a string is duplicated, an object gains a reference.
HRESULT VariantCopy(VARIANT* pvDest, const VARIANT* pvSrc);

// The parts of an automation date, the time rounded to the nearest second (milliseconds 0); before
// day 0 the fraction counts backwards from the day. FALSE outside the years 100 to 9999.
int VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* pSystemTime);

}  // namespace platform
