// The application object a plug-in library holds while it is loaded.
#pragma once

#include <string>

class CWinApp {
public:
    explicit CWinApp(const char* szAppName = nullptr) : m_sAppName(szAppName ? szAppName : "") {}
    virtual ~CWinApp() = default;

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    const std::string& GetAppName() const { return m_sAppName; }

private:
    std::string m_sAppName;
};
