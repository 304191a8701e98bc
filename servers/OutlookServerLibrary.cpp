// The stand-in Outlook server as a library the automation registry loads: its one export
// creates the application object over the task store its parameter names.
#include <new>

#include "AutomationRegistry.h"
#include "OutlookServer.h"
#include "TaskStoreFactory.h"

extern "C" __attribute__((visibility("default"))) HRESULT
CreateAutomationServerObject(const char* szProgID, const char* szParameter, platform::IDispatch** ppObject)
{
    if (!ppObject)
        return E_POINTER;
    *ppObject = nullptr;
    if (!szProgID || std::string(szProgID) != outlookserver::OUTLOOK_PROGID)
        return REGDB_E_CLASSNOTREG;
    try {
        auto pState = std::make_shared<outlookserver::COutlookServerState>(
            outlookserver::OpenTaskStore(szParameter ? szParameter : ""));
        *ppObject = outlookserver::CreateOutlookApplication(pState);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return CO_E_SERVER_EXEC_FAILURE;
    }
}
