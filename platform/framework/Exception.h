// The framework's exception base and its message box. A handler's exception that reaches the
// framework's message dispatch is reported to the user with ReportError and ends that handler
// only.
#pragma once

#include <exception>
#include <string>

#include "WinUser.h"

namespace platform {

class CException : public std::exception {
public:
    // The text for the user.
    virtual std::string GetErrorMessage() const = 0;
    // Shows GetErrorMessage in a message box; returns the button chosen.
    virtual int ReportError(UINT nType = MB_OK | MB_ICONEXCLAMATION) const;
    const char* what() const noexcept override { return "framework exception"; }
};

// A message box owned by the active dialog, captioned as the application.
int AfxMessageBox(const std::string& sText, UINT nType = MB_OK);

}  // namespace platform
