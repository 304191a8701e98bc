// The framework's owning automation variant, over the variant of OleAuto.h.
#pragma once

#include <string_view>

#include "OleAuto.h"

namespace platform {

// The framework's owning variant.
class COleVariant : public VARIANT {
public:
    COleVariant() { VariantInit(this); }
    // VT_I2 by default, VT_I4 when asked (as the framework's constructor takes it).
    COleVariant(short nSrc, VARTYPE vtSrc = VT_I2);
    // VT_I4 by default.
    COleVariant(long lSrc, VARTYPE vtSrc = VT_I4);
    COleVariant(double dblSrc)
    {
        VariantInit(this);
        vt = VT_R8;
        dblVal = dblSrc;
    }
    // 8-bit text in the system code page, held as UTF-16.
    COleVariant(const char* szSrc);
    COleVariant(std::u16string_view s)
    {
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = SysAllocString(s);
    }
    COleVariant(const VARIANT& src)
    {
        VariantInit(this);
        VariantCopy(this, &src);
    }
    COleVariant(const COleVariant& src) : COleVariant(static_cast<const VARIANT&>(src)) {}
    COleVariant& operator=(const COleVariant& src);
    ~COleVariant() { VariantClear(this); }

    void Clear() { VariantClear(this); }
};

// Names a variant type for messages and logs ("VT_I2").
const char* VarTypeName(VARTYPE vt);

}  // namespace platform
