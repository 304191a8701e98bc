// The stand-in Outlook server as a library the automation registry loads: its export creates the
// application object over the task store its parameter names, another tells beforehand whether
// a parameter names a store that can be opened. The removals its objects record are kept here,
// with their stores, until the program commits or cancels them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "AutomationRegistry.h"
#include "OutlookServer.h"
#include "TaskStoreFactory.h"

namespace {

// Every server state made in this process; a state holds its store (and the store's lock) until
// the program has committed or cancelled what it recorded.
std::vector<std::shared_ptr<outlookserver::COutlookServerState>>& States()
{
    static std::vector<std::shared_ptr<outlookserver::COutlookServerState>> s_states;
    return s_states;
}

bool IsOutlook(const char* szProgID) { return szProgID && std::string(szProgID) == outlookserver::OUTLOOK_PROGID; }

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT
CreateAutomationServerObject(const char* szProgID, const char* szParameter, platform::IDispatch** ppObject)
{
    if (!ppObject)
        return E_POINTER;
    *ppObject = nullptr;
    if (!IsOutlook(szProgID))
        return REGDB_E_CLASSNOTREG;
    try {
        const std::string sSource = szParameter ? szParameter : "";
        auto pState = std::make_shared<outlookserver::COutlookServerState>(outlookserver::OpenTaskStore(sSource),
                                                                           sSource.empty() ? "memory:" : sSource);
        States().push_back(pState);
        pState->SetRecording(false);
        *ppObject = outlookserver::CreateOutlookApplication(pState);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return CO_E_SERVER_EXEC_FAILURE;
    }
}

extern "C" __attribute__((visibility("default"))) HRESULT
CommitAutomationServerChanges(const char* szProgID, platform::AutomationChangeReport* pReport)
{
    if (!pReport)
        return E_POINTER;
    if (!IsOutlook(szProgID))
        return S_OK;
    try {
        HRESULT hr = S_OK;
        for (const auto& pState : States()) {
            if (pState->PendingRemovals().empty())
                continue;
            if (pReport->sSource.empty())
                pReport->sSource = pState->Source();
            outlookserver::CRemovalOutcome outcome = pState->CommitRemovals();
            pReport->done.insert(pReport->done.end(), outcome.removed.begin(), outcome.removed.end());
            pReport->notDone.insert(pReport->notDone.end(), outcome.kept.begin(), outcome.kept.end());
            if (!outcome.kept.empty())
                hr = S_FALSE;
        }
        // The stores and their locks go with the run they served.
        States().clear();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" __attribute__((visibility("default"))) std::size_t CancelAutomationServerChanges(const char* szProgID)
{
    if (!IsOutlook(szProgID))
        return 0;
    std::size_t nDropped = 0;
    for (const auto& pState : States()) {
        nDropped += pState->PendingRemovals().size();
        pState->CancelRemovals();
    }
    States().clear();
    return nDropped;
}

extern "C" __attribute__((visibility("default"))) HRESULT
CheckAutomationServerParameter(const char* szProgID, const char* szParameter, char* szWhy, size_t nWhy)
{
    if (!szWhy || nWhy == 0)
        return E_POINTER;
    *szWhy = '\0';
    if (!IsOutlook(szProgID))
        return REGDB_E_CLASSNOTREG;
    try {
        const std::string sWhy = outlookserver::WhyNotATaskSource(szParameter ? szParameter : "");
        if (sWhy.empty())
            return S_OK;
        std::size_t n = std::min(sWhy.size(), nWhy - 1);
        // Not in the middle of a UTF-8 sequence.
        while (n > 0 && n < sWhy.size() && (static_cast<unsigned char>(sWhy[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(szWhy, sWhy.data(), n);
        szWhy[n] = '\0';
        return S_FALSE;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
