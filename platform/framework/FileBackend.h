// What the file class shares between its common part and each system's backend; only they
// include this.
#pragma once

#include <cstddef>

#include "File.h"

namespace platform {

// The size of the pieces streamed content is written in.
inline constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// An injected failure of that kind (see CFile::SetFaultForTesting), or 0.
DWORD TakeFileFault(CFile::FaultKind nKind);

inline void SetFileError(DWORD* pError, DWORD nError)
{
    if (pError)
        *pError = nError;
}

}  // namespace platform
