#!/usr/bin/env bash
# bench-compare.sh [compare_bench options...]: builds the plain configuration (RelWithDebInfo,
# build/) and runs compare_bench, which measures our import, export and task-list paths against
# established XML and JSON libraries in the same run. Not part of the test run.
#   scripts/bench-compare.sh                  10,000 and 100,000 tasks
#   scripts/bench-compare.sh --large          1,000,000 tasks too (long, several GB)
#   scripts/bench-compare.sh --sizes 100k --paths ".gan import" --reps 1
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASKCONV_BENCH=ON >&2
exec build/bin/compare_bench "$@"
