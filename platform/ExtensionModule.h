// Extension-module registration: a library that carries resources (dialog templates) registers
// itself while it is loaded so that the resources can be found, and unregisters on unload.
#pragma once

#include <string>

namespace platform {

struct AFX_EXTENSION_MODULE {
    bool bInitialized = false;
    std::string sModuleName;
};

// Marks the module initialised; false when it was already initialised or has no name.
bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, const char* szModuleName);
// Undoes AfxInitExtensionModule and drops the module's resource record.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module);

// The record that makes a module's resources findable; lives until AfxTermExtensionModule.
class CDynLinkLibrary {
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& module);
    ~CDynLinkLibrary();

    CDynLinkLibrary(const CDynLinkLibrary&) = delete;
    CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

private:
    AFX_EXTENSION_MODULE& m_module;
};

}  // namespace platform
