// The exception a failing COM call raises: the failure code and, when known, the identifier of
// the interface that failed.
#pragma once

#include <exception>

#include "Guid.h"

namespace platform {

class CComError : public std::exception {
public:
    explicit CComError(HRESULT hr, const GUID* pIid = nullptr) : m_hr(hr), m_iid(pIid ? *pIid : GUID{}) {}

    HRESULT Error() const noexcept { return m_hr; }
    const GUID& GetIID() const noexcept { return m_iid; }
    const char* what() const noexcept override { return "COM call failed"; }

private:
    HRESULT m_hr;
    GUID m_iid;
};

// Raises CComError for a failure code; does nothing for success.
inline void ThrowIfFailed(HRESULT hr, const GUID* pIid = nullptr)
{
    if (FAILED(hr))
        throw CComError(hr, pIid);
}

}  // namespace platform
