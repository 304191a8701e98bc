// The framework's automation exception: a failed dispatch call, with the failure code and the
// description the server gave (or a standard one for the code).
#pragma once

#include <cstdio>
#include <string>

#include "Dispatch.h"
#include "Exception.h"

namespace platform {

class COleDispatchException : public CException {
public:
    COleDispatchException(HRESULT scError, std::string sDescription, WORD wCode = 0)
        : m_scError(scError), m_wCode(wCode), m_strDescription(std::move(sDescription))
    {}

    std::string GetErrorMessage() const override
    {
        if (!m_strDescription.empty())
            return m_strDescription;
        char sz[64];
        std::snprintf(sz, sizeof sz, "Automation error 0x%08X.", static_cast<unsigned>(m_scError));
        return sz;
    }
    const char* what() const noexcept override { return "automation call failed"; }

    // Public as in the framework.
    HRESULT m_scError;
    WORD m_wCode;
    std::string m_strDescription;
};

}  // namespace platform
