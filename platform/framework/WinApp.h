// The application object a plug-in library holds while it is loaded.
#pragma once

namespace platform {

class CWinApp {
public:
    explicit CWinApp(const char* /*szAppName*/ = nullptr) {}
    virtual ~CWinApp() = default;

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
};

}  // namespace platform
