// Where the DOM component of the Windows build (MSXML, as Wine provides it) and the Linux
// build's parser differ in a way a test sees: the test says which one it describes.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
// The test describes the Linux build's parser; under the Windows build it is skipped with the
// way the component differs.
#define TASKCONV_LINUX_PARSER_ONLY(why) GTEST_SKIP() << "the Windows build's component differs: " << (why)
#define TASKCONV_ON_WINDOWS true
#else
#define TASKCONV_LINUX_PARSER_ONLY(why) static_cast<void>(0)
#define TASKCONV_ON_WINDOWS false
#endif
