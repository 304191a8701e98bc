#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests,
# then builds the plain configuration (benchmarks included) and runs its tests too, then runs the
# fuzz targets of the outside inputs for a few seconds each (scripts/fuzz-smoke.sh), then builds
# with clang with warnings as errors (no test run: the code is the same), and checks the floors
# of the code (docs/ARCHITECTURE.md) and the layout of the files last, so the test results show
# even when only the layout is off.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# intercept_tls_get_addr=0: the leak checker's tracer otherwise reads stale dynamic-TLS slots of
# libraries loaded at run time (the server library and its libical) and crashes at exit
# ("Tracer caught signal 11", "DTLS ... at 0x000000000439"), failing runs that did no wrong.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

scripts/build.sh build-san -DCMAKE_BUILD_TYPE=Debug -DTASKCONV_SANITIZE=ON -DTASKCONV_BENCH=OFF
ctest --test-dir build-san --output-on-failure -j "$(nproc)"

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$(nproc)"

scripts/fuzz-smoke.sh 5

scripts/build.sh build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTASKCONV_WERROR=ON \
  -DTASKCONV_BENCH=OFF

scripts/test-windows.sh build
# The Outlook importer on the Windows build under Wine: its suite, the dialog in a real window,
# its pictures against the Linux build's.
scripts/test-windows-outlook.sh build-win32 build/bin

python3 scripts/check-layout.py
scripts/check-format.sh
