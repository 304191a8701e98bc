/*
 * Builds owning variants from C++ values and names variant types. The constructors call
 * VariantInit first, then set the type tag together with the union member that belongs to it, so
 * the destructor can clear the result.
 */
#include "Variant.h"

#include "CodePage.h"

namespace platform {

COleVariant::COleVariant(short nSrc, VARTYPE vtSrc)
{
    VariantInit(this);
    if (vtSrc == VT_I4) {
        vt = VT_I4;
        lVal = nSrc;
    } else if (vtSrc == VT_BOOL) {
        vt = VT_BOOL;
        // Any nonzero number is stored as VARIANT_TRUE, so 5 and 1 give the same value.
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
        // Keeps the low 16 bits: 70000 is stored as 4464.
        iVal = static_cast<SHORT>(lSrc);
    } else {
        // Any type but VT_I2 ends here, VT_BOOL included.
        vt = VT_I4;
        lVal = static_cast<LONG>(lSrc);
    }
}

COleVariant::COleVariant(const char* szSrc)
{
    VariantInit(this);
    vt = VT_BSTR;
    // A null pointer gives an empty string.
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
