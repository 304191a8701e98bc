#!/usr/bin/env bash
# check-format.sh: fails when a tracked C++ source or header differs from the layout in
# .clang-format. scripts/format.sh applies the layout.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format-files.sh
format_files | xargs -0 -r clang-format --dry-run --Werror
