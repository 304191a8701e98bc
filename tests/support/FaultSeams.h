// The process-wide test seams of the platform stand-ins (system code page, DOM component, file
// faults) put back to normal, whatever a test set.
#pragma once

void ResetFaultSeams();

// Resets every seam when it goes, for a test that sets several.
class FaultSeamGuard {
public:
    FaultSeamGuard() = default;
    ~FaultSeamGuard() { ResetFaultSeams(); }
    FaultSeamGuard(const FaultSeamGuard&) = delete;
    FaultSeamGuard& operator=(const FaultSeamGuard&) = delete;
};
