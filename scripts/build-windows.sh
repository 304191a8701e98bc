#!/usr/bin/env bash
# Cross-builds the Windows deliverables (ganttconv.dll, mindmapconv.dll) into build-win32/ (or
# the folder given), with Debian's mingw-w64 for 32-bit Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-win32}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTASKCONV_TESTS=OFF -DTASKCONV_BENCH=OFF "$@"
cmake --build "$dir" -j "${TASKCONV_JOBS:-$(nproc)}"
