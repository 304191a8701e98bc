# Cross toolchain for 32-bit Windows: Debian's mingw-w64 for i686, the POSIX-threads variant
# (std::mutex and std::thread need it; winpthreads is linked statically with the rest of the
# runtime).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TASKCONV_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TASKCONV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TASKCONV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TASKCONV_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TASKCONV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
