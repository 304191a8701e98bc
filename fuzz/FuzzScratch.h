// A scratch folder of the fuzz process for the files the readers and writers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A path in the process's scratch folder (made on first use under TMPDIR or /tmp, removed at
// exit).
std::string ScratchPath(const char* szName);
// Writes the bytes to the scratch file of that name and returns its path.
std::string WriteScratch(const char* szName, const std::uint8_t* pData, std::size_t nSize);

}  // namespace fuzz
