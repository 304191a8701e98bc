#!/usr/bin/env bash
# The main job: builds the project and converts the example task list examples/plan.json to a
# GanttProject file and a mind map in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
mkdir -p out
build/bin/taskhost convert examples/plan.json out/plan.gan
build/bin/taskhost convert examples/plan.json out/plan.mm
echo "GanttProject file: $(pwd)/out/plan.gan"
echo "FreeMind mind map: $(pwd)/out/plan.mm"
