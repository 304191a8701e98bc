// The process-wide automation services of the Linux system library (AutomationRegistry.h there),
// for a process of several modules on the system's COM: servers are the registered COM classes;
// a server that holds back the changes its objects were asked for (a removal) until the program
// commits them exports CommitAutomationServerChanges and CancelAutomationServerChanges from its
// in-process library, which CommitAutomationChanges and CancelAutomationChanges find in the
// process. The note of a text conversion that lost characters goes from the plug-in to the host
// through "TaskHostNoteTextConversion", which the host's program file exports (HostServices.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Automation.h"
#include "Dispatch.h"

namespace platform {

// What a commit of held-back changes did, in UTF-8: the place the server changed (its source),
// one text per change made, and per change not made its text and the reason.
struct AutomationChangeReport {
    std::string sSource;
    std::vector<std::string> done;
    std::vector<std::pair<std::string, std::string>> notDone;
};

// Makes the changes the server of szProgID holds back. S_OK when there were none or all were
// made (also when its library is not loaded in this process); S_FALSE when some were not (the
// report says which); a failure code when the server could not be asked.
HRESULT CommitAutomationChanges(const char* szProgID, AutomationChangeReport& report);
// Drops the changes the server of szProgID holds back; answers how many there were.
std::size_t CancelAutomationChanges(const char* szProgID);

// Whether a text conversion at the automation boundary used the default character, noted for
// the program; TakeTextConversionLoss answers the last note and clears it (in the host).
void NoteTextConversion(bool bUsedDefaultChar);
bool TakeTextConversionLoss();

}  // namespace platform

// What a server library exports beside its COM entry points.
extern "C" {
using PFN_CommitAutomationServerChanges = HRESULT (*)(const char* szProgID,
                                                      platform::AutomationChangeReport* pReport);
using PFN_CancelAutomationServerChanges = std::size_t (*)(const char* szProgID);
}
inline constexpr char AUTOMATION_SERVER_COMMIT_ENTRY_POINT[] = "CommitAutomationServerChanges";
inline constexpr char AUTOMATION_SERVER_CANCEL_ENTRY_POINT[] = "CancelAutomationServerChanges";
