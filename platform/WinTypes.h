// The basic types and macros of the Windows headers that the interfaces name. Like the
// platform's own headers they are global; every class and function of a stand-in lives in
// namespace platform.
#pragma once

#include <cstdint>

using BOOL = int;
using DWORD = std::uint32_t;
using COLORREF = std::uint32_t;
using HRESULT = std::int32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
