// Creation of automation servers by ProgID, process-wide as on the home platform. A server is
// found, in this order:
//   1. registered in-process by RegisterAutomationServer (tests, or a host that embeds one);
//   2. named in the server registry file: the file that TASKCONV_SERVER_REGISTRY names, else
//      $XDG_CONFIG_HOME/taskconv/servers.ini, else ~/.config/taskconv/servers.ini. It has one
//      section per ProgID:
//          [Outlook.Application]
//          library = /usr/lib/taskconv/outlookserver.so   ; relative: to the file's folder
//          parameter = tasks.json                        ; optional, handed to the server
//      The library exports CreateAutomationServerObject (PFN_CreateAutomationServerObject); it
//      is loaded on first use and stays loaded for the life of the process.
// Each server is created with a parameter: the one set by SetAutomationServerParameter if any,
// else the registry file's, else "".
#pragma once

#include <functional>
#include <string>

#include "Automation.h"
#include "Dispatch.h"
#include "SystemApi.h"

namespace platform {

// Creates one object: S_OK with *ppObject holding a reference, or a failure code.
using AutomationServerFactory = std::function<HRESULT(const char* szParameter, IDispatch** ppObject)>;

// Registers a server in-process for a ProgID (it takes precedence over the registry file);
// returns the cookie that revokes it.
TASKCONV_SYSTEM_API DWORD RegisterAutomationServer(const char* szProgID, AutomationServerFactory factory);
TASKCONV_SYSTEM_API void RevokeAutomationServer(DWORD dwCookie);

// The parameter the next creations of szProgID hand to the server; null goes back to the
// registry file's.
TASKCONV_SYSTEM_API void SetAutomationServerParameter(const char* szProgID, const char* szParameter);

// The registry file consulted now (it need not exist).
TASKCONV_SYSTEM_API std::string GetServerRegistryPath();

}  // namespace platform

// What a server library exports.
extern "C" {
using PFN_CreateAutomationServerObject = HRESULT (*)(const char* szProgID, const char* szParameter,
                                                     platform::IDispatch** ppObject);
}
inline constexpr char AUTOMATION_SERVER_ENTRY_POINT[] = "CreateAutomationServerObject";
