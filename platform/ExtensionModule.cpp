/*
 * Keeps one list of the module names whose resources can be looked up. AfxInitExtensionModule has
 * to succeed before a CDynLinkLibrary is built, because the constructor registers the name stored
 * there.
 */
#include "ExtensionModule.h"

#include <algorithm>
#include <vector>

namespace {
// Modules whose resources can be looked up, in registration order.
std::vector<std::string>& Registered()
{
    static std::vector<std::string> s_modules;
    return s_modules;
}
}  // namespace

namespace platform {

bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& module, const char* szModuleName)
{
    if (module.bInitialized || !szModuleName || !*szModuleName)
        return false;
    module.sModuleName = szModuleName;
    module.bInitialized = true;
    return true;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& module)
{
    auto& mods = Registered();
    mods.erase(std::remove(mods.begin(), mods.end(), module.sModuleName), mods.end());
    module.bInitialized = false;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& module) : m_module(module)
{
    Registered().push_back(module.sModuleName);
}

CDynLinkLibrary::~CDynLinkLibrary()
{
    auto& mods = Registered();
    auto it = std::find(mods.begin(), mods.end(), m_module.sModuleName);
    // The entry is already gone when AfxTermExtensionModule ran first, and erasing end() would be
    // undefined behaviour.
    if (it != mods.end())
        mods.erase(it);
}

}  // namespace platform
