// The resources of outlooktasks: dialog template 2000 and its control ids, and the module
// registration that makes them findable while the library is loaded.
#pragma once

#include "DialogTemplate.h"
#include "ExtensionModule.h"

inline constexpr UINT IDD_OUTLOOKIMPORT_DIALOG = 2000;
inline constexpr int IDC_TASKLIST = 2000;
inline constexpr int IDC_REMOVEOUTLOOKTASKS = 2002;

// Template 2000: "Import Tasks from Outlook".
extern const platform::DialogTemplate g_outlookImportDialog;

// Registers the module with its resources for the life of the object.
class COutlookModuleRegistration {
public:
    COutlookModuleRegistration();
    ~COutlookModuleRegistration();
    COutlookModuleRegistration(const COutlookModuleRegistration&) = delete;
    COutlookModuleRegistration& operator=(const COutlookModuleRegistration&) = delete;

    // False when the module could not be initialised.
    bool IsRegistered() const { return m_pLibrary != nullptr; }

private:
    platform::AFX_EXTENSION_MODULE m_module;
    platform::CDynLinkLibrary* m_pLibrary = nullptr;
};
