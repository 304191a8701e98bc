// Creating an automation object by its ProgID, as the home platform does with CLSIDFromProgID
// and CoCreateInstance. Which servers there are is the backend's business (on Linux the
// registry of AutomationRegistry.h).
#pragma once

#include "Dispatch.h"
#include "SystemApi.h"

namespace platform {

// S_OK, REGDB_E_CLASSNOTREG (no server for the ProgID), CO_E_DLLNOTFOUND (the library cannot be
// loaded), CO_E_ERRORINDLL (it has no entry point) or the server's own failure code.
TASKCONV_SYSTEM_API HRESULT CreateAutomationObject(const char* szProgID, IDispatch** ppObject);

}  // namespace platform
