#!/usr/bin/env bash
# fuzz-smoke.sh [SECONDS]: builds the fuzz targets of the outside inputs (the XML load, the .gan
# and .mm imports, HTML notes, task lists, the task stores and the settings files) with clang and
# libFuzzer and runs each for a few seconds from its seeds. Fails on a crash, a leak or a hang,
# keeping the input in build-fuzz/artifacts; the corpus grown goes to a temporary folder, removed
# at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTASKCONV_FUZZ=ON \
  -DTASKCONV_SANITIZE=ON -DTASKCONV_TESTS=OFF -DTASKCONV_BENCH=OFF
work="$(mktemp -d)"
artifacts="$PWD/build-fuzz/artifacts"
mkdir -p "$artifacts"
trap 'rm -rf "$work"' EXIT
for pair in fuzz_xml_load:xml fuzz_gantt_import:gan fuzz_freemind_import:mm fuzz_html_to_text:html \
            fuzz_task_list:json fuzz_ics_store:ics fuzz_json_folder_store:folder fuzz_caldav_answer:caldav fuzz_ini_profile:ini; do
  target="${pair%%:*}" seeds="fuzz/seeds/${pair#*:}"
  mkdir -p "$work/$target"
  echo "fuzzing $target for ${seconds}s"
  (cd "$work" && TMPDIR="$work" "$OLDPWD/build-fuzz/bin/$target" -max_total_time="$seconds" -max_len=65536 \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "$OLDPWD/$seeds" >"$work/$target.log" 2>&1) || {
    tail -n 60 "$work/$target.log"
    echo "fuzz-smoke: $target failed; its input is in $artifacts" >&2
    exit 1
  }
done
