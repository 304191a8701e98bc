// Symbols of the process-wide system library are visible to the host and the plug-ins that link
// it; everything else in it stays local.
#pragma once

#if defined(__GNUC__)
#define TASKCONV_SYSTEM_API __attribute__((visibility("default")))
#else
#define TASKCONV_SYSTEM_API
#endif
