#!/usr/bin/env bash
# The main job: builds the project, converts the example task list examples/plan.json to a
# GanttProject file and a mind map in out/, then converts between the formats through the
# reference host, as a person would.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
mkdir -p out
host=build/bin/taskhost
$host convert examples/plan.json out/plan.gan
$host convert examples/plan.json out/plan.mm
# Between the formats: GanttProject to mind map, and both back to a task list.
$host convert out/plan.gan out/plan-from-gan.mm
$host convert out/plan.gan out/plan-from-gan.json
$host convert out/plan.mm out/plan-from-mm.json
# The Outlook import, with the stand-in server installed beside taskhost over the tasks of an
# iCalendar file (all of them: --yes; the file is not changed without --remove).
TASKHOST_CONFIG_DIR=out/config \
  $host import outlooktasks --from examples/session/tasks.ics --yes -o out/from-outlook.json
echo
echo "GanttProject file:              $(pwd)/out/plan.gan"
echo "FreeMind mind map:              $(pwd)/out/plan.mm"
echo "Mind map made from the .gan:    $(pwd)/out/plan-from-gan.mm"
echo "Task lists read back:           $(pwd)/out/plan-from-gan.json, $(pwd)/out/plan-from-mm.json"
echo "Tasks imported from Outlook:    $(pwd)/out/from-outlook.json"
