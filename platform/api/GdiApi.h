// The drawing stand-ins (device contexts, bitmaps, fonts, image lists, the classic control
// drawing) live in the process-wide system library, as the platform's drawing library is a system
// library: one set of drawing objects and one window-surface resolver per process, shared by the
// host, the plug-ins and the window system. Their declarations are its exports.
#pragma once

// Spelled as in SystemApi.h, so that both headers may be included together.
#if defined(__GNUC__)
#define TASKCONV_SYSTEM_API __attribute__((visibility("default")))
#else
#define TASKCONV_SYSTEM_API
#endif
