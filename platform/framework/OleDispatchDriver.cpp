/*
 * Calls members of an automation object through IDispatch::Invoke, turning C++ arguments into
 * VARIANTs and the result back into a C++ value. An object has to be held first, through
 * CreateDispatch or AttachDispatch; both let go of the previous one. CreateDispatch reports
 * failure by its return value and code, whereas InvokeHelper throws COleDispatchException, with a
 * text from the object or from DescribeAutomationError.
 */
#include "OleDispatchDriver.h"

#include <vector>

#include "Automation.h"
#include "CodePage.h"

namespace platform {

namespace {

// Frees the strings of an EXCEPINFO when the call is over.
struct CExcepInfo : EXCEPINFO {
    // Zeroed so that the destructor can run even when the call set no strings; SysFreeString
    // ignores null.
    CExcepInfo() : EXCEPINFO{} {}
    ~CExcepInfo()
    {
        SysFreeString(bstrSource);
        SysFreeString(bstrDescription);
        SysFreeString(bstrHelpFile);
    }
    CExcepInfo(const CExcepInfo&) = delete;
    CExcepInfo& operator=(const CExcepInfo&) = delete;
};

[[noreturn]] void ThrowMismatch()
{
    throw COleDispatchException(DISP_E_TYPEMISMATCH, DescribeAutomationError(DISP_E_TYPEMISMATCH));
}

}  // namespace

// A code not listed gives an empty text, which InvokeHelper passes on as it is.
std::string DescribeAutomationError(HRESULT hr)
{
    switch (hr) {
    case DISP_E_MEMBERNOTFOUND:
        return "Member not found.";
    case DISP_E_PARAMNOTFOUND:
        return "Parameter not found.";
    case DISP_E_TYPEMISMATCH:
        return "Type mismatch.";
    case DISP_E_NONAMEDARGS:
        return "Does not support named arguments.";
    case DISP_E_BADINDEX:
        return "Invalid index.";
    case DISP_E_BADPARAMCOUNT:
        return "Invalid number of parameters.";
    case REGDB_E_CLASSNOTREG:
        return "Class not registered.";
    case CO_E_DLLNOTFOUND:
        return "The server library could not be loaded.";
    case CO_E_SERVER_EXEC_FAILURE:
        return "Server execution failed.";
    case E_OUTOFMEMORY:
        return "Out of memory.";
    case E_POINTER:
        return "Invalid pointer.";
    case E_INVALIDARG:
        return "The parameter is incorrect.";
    case E_FAIL:
        return "Unspecified error.";
    default:
        return {};
    }
}

BOOL COleDispatchDriver::CreateDispatch(const char* szProgID, HRESULT* pHr)
{
    // The old object goes before the new one is made, so a failure leaves the driver without any.
    ReleaseDispatch();
    IDispatch* pDispatch = nullptr;
    HRESULT hr = CreateAutomationObject(szProgID, &pDispatch);
    if (pHr)
        *pHr = hr;
    if (FAILED(hr) || !pDispatch)
        return FALSE;
    AttachDispatch(pDispatch, TRUE);
    return TRUE;
}

// Adds no reference: with bAutoRelease the driver takes over the caller's, without it the caller
// must keep the object alive while it is attached.
void COleDispatchDriver::AttachDispatch(LPDISPATCH pDispatch, BOOL bAutoRelease)
{
    ReleaseDispatch();
    m_lpDispatch = pDispatch;
    m_bAutoRelease = bAutoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch()
{
    // No Release here, so a reference the driver owned passes to the caller.
    LPDISPATCH p = m_lpDispatch;
    m_lpDispatch = nullptr;
    return p;
}

void COleDispatchDriver::ReleaseDispatch()
{
    if (m_lpDispatch && m_bAutoRelease)
        m_lpDispatch->Release();
    m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                      std::initializer_list<COleVariant> args)
{
    if (!m_lpDispatch)
        throw COleDispatchException(E_POINTER, "The automation object is not available.");
    // The platform passes positional arguments last first.
    std::vector<VARIANT> argv(args.size());
    // Filled from the back: for the arguments a, b, c, a lands in argv[2] and c in argv[0].
    size_t i = argv.size();
    for (const COleVariant& arg : args) {
        --i;
        VariantInit(&argv[i]);
        if (FAILED(VariantCopy(&argv[i], &arg))) {
            // Elements not reached yet are zeroed, which is VT_EMPTY, so clearing the whole array
            // is fine.
            for (VARIANT& v : argv)
                VariantClear(&v);
            throw COleDispatchException(E_OUTOFMEMORY, DescribeAutomationError(E_OUTOFMEMORY));
        }
    }
    DISPPARAMS params{argv.empty() ? nullptr : argv.data(), nullptr, static_cast<UINT>(argv.size()), 0};
    COleVariant result;
    CExcepInfo excep;
    UINT nArgErr = 0;
    HRESULT hr = m_lpDispatch->Invoke(dwDispID, wFlags, &params, &result, &excep, &nArgErr);
    // VARIANT has no destructor, so the copies are cleared here, before any of the throws below.
    for (VARIANT& v : argv)
        VariantClear(&v);
    if (hr == DISP_E_EXCEPTION) {
        // The object's own scode wins; without one the code is built from wCode, so a wCode of 5
        // gives 0x80040205.
        HRESULT sc = excep.scode ? excep.scode : static_cast<HRESULT>(0x80040200u + excep.wCode);
        std::string sDescription = Utf16ToAnsi(BstrView(excep.bstrDescription));
        if (sDescription.empty())
            sDescription = DescribeAutomationError(sc);
        throw COleDispatchException(sc, sDescription, excep.wCode);
    }
    if (FAILED(hr))
        throw COleDispatchException(hr, DescribeAutomationError(hr));
    if (vtRet == VT_EMPTY || !pvRet)
        return;
    if (vtRet == VT_VARIANT) {
        // VariantCopy clears its target first, so pvRet must point to an initialised VARIANT.
        VariantCopy(static_cast<VARIANT*>(pvRet), &result);
        return;
    }
    // The type has to match exactly, with no conversion: a VT_I2 result asked for as VT_I4 throws,
    // although the member has already run.
    if (result.vt != vtRet)
        ThrowMismatch();
    // vtRet also fixes what pvRet must point to: a long for VT_I4, a BOOL rather than a
    // VARIANT_BOOL for VT_BOOL, a std::string for VT_BSTR.
    switch (vtRet) {
    case VT_I2:
        *static_cast<short*>(pvRet) = result.iVal;
        break;
    case VT_I4:
        *static_cast<long*>(pvRet) = result.lVal;
        break;
    case VT_BOOL:
        *static_cast<BOOL*>(pvRet) = result.boolVal != VARIANT_FALSE ? TRUE : FALSE;
        break;
    case VT_R8:
        *static_cast<double*>(pvRet) = result.dblVal;
        break;
    case VT_DATE:
        *static_cast<double*>(pvRet) = result.date;
        break;
    case VT_BSTR:
        *static_cast<std::string*>(pvRet) = Utf16ToAnsi(BstrView(result.bstrVal));
        break;
    case VT_DISPATCH:
        *static_cast<LPDISPATCH*>(pvRet) = result.pdispVal;
        result.vt = VT_EMPTY;  // the reference goes to the caller
        break;
    // A type without a case, such as VT_R4, ends here even when the result has it.
    default:
        ThrowMismatch();
    }
}

}  // namespace platform
