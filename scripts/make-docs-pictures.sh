#!/usr/bin/env bash
# make-docs-pictures.sh [OUTDIR] [BINDIR]: writes the pictures of the Outlook import dialog that
# README.md shows, dialog-themed.png and dialog-classic.png, into OUTDIR (default docs/), with the
# built taskhost of BINDIR (default build/bin). The tasks come from docs/dialog-tasks.json
# through the stand-in Outlook server; the option is shown unchecked. Nothing is imported.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs}")"
bin="$(realpath -m "${2:-$root/build/bin}")"
[ -x "$bin/taskhost" ] || { echo "make-docs-pictures.sh: no taskhost in $bin (build first)" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '[Outlook.Application]\nlibrary = %s\n' "$bin/outlookserver.so" >"$work/servers.ini"
cp "$root/docs/dialog-tasks.json" "$work/tasks.json"
# The same pictures whatever the caller's switches of the visual-styles stand-in say.
unset TASKCONV_UXTHEME_ACTIVE TASKCONV_UXTHEME_APPPROPS TASKCONV_UXTHEME_HIDE
for look in themed classic; do
  (cd "$work" && TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config \
    "$bin/taskhost" import outlooktasks --from tasks.json --keep --look "$look" \
    --picture "$out/dialog-$look.png" >/dev/null)
  echo "wrote $out/dialog-$look.png"
done
