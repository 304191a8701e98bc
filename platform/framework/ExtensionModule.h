// Extension-module registration: a library that carries resources (dialog templates) registers
// itself while it is loaded so that the resources can be found, and unregisters on unload.
#pragma once

#include <cstddef>
#include <string>

#include "DialogTemplate.h"

namespace platform {

// One dialog template of a module's resources.
struct DialogResource {
    UINT nID;
    const DialogTemplate* pTemplate;
};

struct AFX_EXTENSION_MODULE {
    bool bInitialized = false;
    std::string sModuleName;
    const DialogResource* pDialogs = nullptr;
    std::size_t nDialogs = 0;
};

// Marks the module initialised with its resources; false when it was already initialised or
// has no name.
bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, const char* szModuleName,
                            const DialogResource* pDialogs = nullptr, std::size_t nDialogs = 0);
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

// The dialog template nID of the registered modules, the latest registered first; null when
// none has it.
const DialogTemplate* AfxFindDialogTemplate(UINT nID);

}  // namespace platform
