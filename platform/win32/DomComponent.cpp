// The DOM component on Windows is MSXML, created through COM by the DOM adapter itself; what is
// left here are the seams the tests use to make it unavailable or make its calls fail.
#include "DomComponent.h"

namespace platform {

namespace {
bool s_bAvailable = true;
HRESULT s_hrCallFailure = S_OK;
int s_nCallsBeforeFailure = 0;
}  // namespace

HRESULT CheckDomAvailable() { return s_bAvailable ? S_OK : REGDB_E_CLASSNOTREG; }

HRESULT CheckDomCall()
{
    if (s_hrCallFailure == S_OK)
        return S_OK;
    if (s_nCallsBeforeFailure > 0) {
        --s_nCallsBeforeFailure;
        return S_OK;
    }
    return s_hrCallFailure;
}

void SetDomAvailableForTesting(bool bAvailable) { s_bAvailable = bAvailable; }

void SetDomCallFailureForTesting(HRESULT hr, int nAfterCalls)
{
    s_hrCallFailure = hr;
    s_nCallsBeforeFailure = nAfterCalls < 0 ? 0 : nAfterCalls;
}

}  // namespace platform
