// Availability of the XML DOM component, as component creation reports it, with the seams the
// tests need: the component can be made unavailable, and its calls can be made to fail.
#pragma once

#include "Guid.h"

namespace platform {

// REGDB_E_CLASSNOTREG: the answer of component creation when the component is missing.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

// Whether the component is there to create a DOM document from: S_OK, else the failure code
// creating one would give.
HRESULT CheckDomAvailable();

// Asked by the DOM wrapper before each call into the component; S_OK or the injected failure.
HRESULT CheckDomCall();

// Test seams, for the rest of the process until reset.
void SetDomAvailableForTesting(bool bAvailable);
// After nAfterCalls more successful calls, every DOM call fails with hr (S_OK ends it).
void SetDomCallFailureForTesting(HRESULT hr, int nAfterCalls = 0);

}  // namespace platform
