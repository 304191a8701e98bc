// The framework's dispatch driver: owns one reference to an automation object and invokes its
// members by DISPID. Results arrive converted as the framework converts them: a string as 8-bit
// text in the system code page, a boolean as BOOL, an object as a new reference. A failing call
// raises COleDispatchException.
#pragma once

#include <initializer_list>
#include <string>

#include "Dispatch.h"
#include "Variant.h"
#include "OleDispatchException.h"

namespace platform {

class COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    // Takes over pDispatch (released when done with it if bAutoRelease).
    explicit COleDispatchDriver(LPDISPATCH pDispatch, BOOL bAutoRelease = TRUE)
        : m_lpDispatch(pDispatch), m_bAutoRelease(bAutoRelease)
    {}
    COleDispatchDriver(const COleDispatchDriver&) = delete;
    COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;
    virtual ~COleDispatchDriver() { ReleaseDispatch(); }

    // Creates the object from its ProgID; false (and *pHr set when given) when that fails.
    BOOL CreateDispatch(const char* szProgID, HRESULT* pHr = nullptr);
    void AttachDispatch(LPDISPATCH pDispatch, BOOL bAutoRelease = TRUE);
    LPDISPATCH DetachDispatch();
    void ReleaseDispatch();

    // Invokes member dwDispID with the positional arguments (first argument first). vtRet says
    // what pvRet points to: VT_EMPTY nothing, VT_I2 short, VT_I4 long, VT_BOOL BOOL, VT_R8 and
    // VT_DATE double, VT_BSTR std::string, VT_DISPATCH LPDISPATCH (a new reference).
    void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                      std::initializer_list<COleVariant> args = {});

    // Public as in the framework.
    LPDISPATCH m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE;
};

// The standard description of an automation failure code ("Member not found."); "" if unknown.
std::string DescribeAutomationError(HRESULT hr);

}  // namespace platform
