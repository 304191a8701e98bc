/*
 * Puts the seams back by passing each setter its neutral value, with error 0 for every CFile fault
 * kind.
 */
#include "FaultSeams.h"

#include "CodePage.h"
#include "DomComponent.h"
#include "File.h"

void ResetFaultSeams()
{
    platform::SetACPForTesting(0);
    platform::SetDomAvailableForTesting(true);
    platform::SetDomCallFailureForTesting(S_OK);
    for (int k = 0; k < platform::CFile::faultCount; ++k)
        platform::CFile::SetFaultForTesting(static_cast<platform::CFile::FaultKind>(k), 0);
}
