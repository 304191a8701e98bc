#!/usr/bin/env bash
# make-completion.sh [BUILD]: writes host/completion/taskhost.bash from the option table of
# taskhost, with the taskhost-completion program of the build folder BUILD (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target taskhost-completion >/dev/null
"$build/bin/taskhost-completion" >host/completion/taskhost.bash.new
mv host/completion/taskhost.bash.new host/completion/taskhost.bash
