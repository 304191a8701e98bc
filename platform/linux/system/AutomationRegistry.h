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
//      is loaded on first use and stays loaded for the life of the process;
//   3. the default library of the ProgID, set by SetDefaultAutomationServerLibrary (the server
//      that a host ships beside itself).
// Each server is created with a parameter: the one set by SetAutomationServerParameter if any,
// else the registry file's, else "".
//
// A server may hold back the changes its objects were asked for (a removal) until the program
// commits them, once it has safely kept what it took from the server; it drops them when the
// program cancels. A server library that does so exports CommitAutomationServerChanges and
// CancelAutomationServerChanges; the program reaches them through CommitAutomationChanges and
// CancelAutomationChanges.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// The library that serves szProgID when the registry file names none; null: no default.
TASKCONV_SYSTEM_API void SetDefaultAutomationServerLibrary(const char* szProgID, const char* szLibrary);

// Asks the server that would be created for szProgID whether it can serve szParameter (null: the
// parameter it would be given), without creating it: S_OK (usable, or the server cannot tell:
// in-process servers and libraries without CheckAutomationServerParameter), S_FALSE with sWhy
// saying what the parameter is instead, or the failure codes of CreateAutomationObject when
// there is no server to be had.
TASKCONV_SYSTEM_API HRESULT CheckAutomationServerParameter(const char* szProgID, const char* szParameter,
                                                           std::string& sWhy);

// The registry file consulted (it need not exist). A relative TASKCONV_SERVER_REGISTRY is
// resolved against the current folder when first seen and keeps naming that file.
TASKCONV_SYSTEM_API std::string GetServerRegistryPath();

// Why the last creation or check that consulted the registry file failed there, naming the file
// or the library: the file cannot be read or is not to be trusted, or the library it names is
// not to be trusted, cannot be loaded or has no entry point. "" when it did not fail there (also
// when the registry file or the ProgID's section is missing).
//
// The registry file and each library it names are used only when they and every folder above
// them belong to this user or to root and no one else may write them (a folder with the sticky
// bit, as /tmp, excepted), as ssh judges its files.
TASKCONV_SYSTEM_API std::string GetAutomationRegistryError();

// What a commit of held-back changes did, in UTF-8: the place the server changed (its source),
// one text per change made, and per change not made its text and the reason.
struct AutomationChangeReport {
    std::string sSource;
    std::vector<std::string> done;
    std::vector<std::pair<std::string, std::string>> notDone;
};

// Makes the changes the servers of szProgID hold back. S_OK when there were none or all were
// made; S_FALSE when some were not (the report says which); a failure code when the server
// could not be asked.
TASKCONV_SYSTEM_API HRESULT CommitAutomationChanges(const char* szProgID, AutomationChangeReport& report);
// Drops the changes the servers of szProgID hold back; answers how many there were.
TASKCONV_SYSTEM_API std::size_t CancelAutomationChanges(const char* szProgID);

// The automation boundary converts texts to the system code page; each conversion notes whether
// a character had no place in it and became the default character, so that the program can tell
// which of the texts it was handed lost characters. TakeTextConversionLoss answers the note of
// the last conversion and clears it.
TASKCONV_SYSTEM_API void NoteTextConversion(bool bUsedDefaultChar);
TASKCONV_SYSTEM_API bool TakeTextConversionLoss();

}  // namespace platform

// What a server library exports.
extern "C" {
using PFN_CreateAutomationServerObject = HRESULT (*)(const char* szProgID, const char* szParameter,
                                                     platform::IDispatch** ppObject);
}
inline constexpr char AUTOMATION_SERVER_ENTRY_POINT[] = "CreateAutomationServerObject";
extern "C" {
using PFN_CommitAutomationServerChanges = HRESULT (*)(const char* szProgID,
                                                      platform::AutomationChangeReport* pReport);
using PFN_CancelAutomationServerChanges = std::size_t (*)(const char* szProgID);
}
inline constexpr char AUTOMATION_SERVER_COMMIT_ENTRY_POINT[] = "CommitAutomationServerChanges";
inline constexpr char AUTOMATION_SERVER_CANCEL_ENTRY_POINT[] = "CancelAutomationServerChanges";

// What a server library may export besides: S_OK when it can serve szParameter, S_FALSE with
// a zero-terminated UTF-8 fragment in szWhy (at most nWhy bytes) saying what it is instead.
extern "C" {
using PFN_CheckAutomationServerParameter = HRESULT (*)(const char* szProgID, const char* szParameter, char* szWhy,
                                                       size_t nWhy);
}
inline constexpr char AUTOMATION_SERVER_CHECK_ENTRY_POINT[] = "CheckAutomationServerParameter";
