#!/usr/bin/env bash
# format.sh: lays out every tracked C++ source and header as .clang-format says, in place.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format-files.sh
format_files | xargs -0 -r clang-format -i
