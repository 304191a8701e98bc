/*
 * Keeps the list of modules whose dialog templates can be found. AfxInitExtensionModule only fills
 * in the module; constructing a CDynLinkLibrary puts it on the list that AfxFindDialogTemplate
 * searches. The list holds plain pointers, so a module must outlive its place there.
 */
#include "ExtensionModule.h"

#include <algorithm>
#include <vector>

namespace {
// Modules whose resources can be looked up, in registration order.
std::vector<platform::AFX_EXTENSION_MODULE*>& Registered()
{
    // Built on first use, so a module may register from a static constructor in any order.
    static std::vector<platform::AFX_EXTENSION_MODULE*> s_modules;
    return s_modules;
}
}  // namespace

namespace platform {

bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, const char* szModuleName, const DialogResource* pDialogs,
                            std::size_t nDialogs)
{
    if (module.bInitialized || !szModuleName || !*szModuleName)
        return false;
    module.sModuleName = szModuleName;
    module.pDialogs = pDialogs;
    module.nDialogs = pDialogs ? nDialogs : 0;
    module.bInitialized = true;
    return true;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module)
{
    auto& mods = Registered();
    // Removes every entry for the module, however often it was registered.
    mods.erase(std::remove(mods.begin(), mods.end(), &module), mods.end());
    module.bInitialized = false;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& module) : m_module(module)
{
    Registered().push_back(&module);
}

CDynLinkLibrary::~CDynLinkLibrary()
{
    auto& mods = Registered();
    auto it = std::find(mods.begin(), mods.end(), &m_module);
    // AfxTermExtensionModule may already have taken the entry out.
    if (it != mods.end())
        mods.erase(it);
}

const DialogTemplate* AfxFindDialogTemplate(UINT nID)
{
    const auto& mods = Registered();
    // Backwards, so a later module's template hides an earlier one with the same id.
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        for (std::size_t i = 0; i < (*it)->nDialogs; ++i)
            if ((*it)->pDialogs[i].nID == nID)
                return (*it)->pDialogs[i].pTemplate;
    return nullptr;
}

}  // namespace platform
