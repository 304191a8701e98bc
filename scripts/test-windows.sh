#!/usr/bin/env bash
# test-windows.sh [LINUX_BUILD]: the Windows stage (TASKCONV_CORPUS_DIR names another folder of
# real files than the one beside the project). Cross-builds the Windows deliverables and
# their test suites (build-win32/), checks what the DLLs export and import, and runs under Wine,
# in a fresh Wine prefix of its own that is removed afterwards:
#   - the suites of the XML library, both converters and the plug-in contract;
#   - the slot-checking host built with the other compiler's C++ layout (tests/abi);
#   - the byte comparison of what the Linux build (LINUX_BUILD, default build/) and taskhost.exe
#     write: the imports of the real files beside the project and their exports, and the export
#     of examples/plan.json, under the ANSI code pages 1252 and 65001.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=${1:-build}
win_build=build-win32

scripts/build-windows.sh "$win_build" -DTASKCONV_TESTS=ON ${TASKCONV_CORPUS_DIR:+-DTASKCONV_CORPUS_DIR="$TASKCONV_CORPUS_DIR"} >/dev/null
bin=$win_build/bin

# The DLLs: exactly the three entry points by their plain names, and system DLLs alone (no
# compiler runtime). taskhost.exe: system DLLs alone.
system_dlls='^(KERNEL32|USER32|GDI32|ADVAPI32|OLE32|OLEAUT32|SHELL32|COMCTL32|UXTHEME|MSVCRT|NTDLL)\.DLL$'
fail=0
check_imports() {
  local f=$1
  while read -r dll; do
    if ! grep -Eqi "$system_dlls" <<<"$dll"; then
      echo "test-windows: $f imports $dll, which is no system DLL" >&2
      fail=1
    fi
  done < <(i686-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' || true)
}
for dll in ganttconv mindmapconv; do
  f=$bin/$dll.dll
  headers=$(i686-w64-mingw32-objdump -p "$f")
  grep -q 'file format pei-i386' <<<"$headers" || { echo "test-windows: $f is no 32-bit PE" >&2; fail=1; }
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
            sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  if [ "$exports" != "CreateExportInterface CreateImportInterface GetInterfaceVersion " ]; then
    echo "test-windows: $f exports: $exports" >&2
    fail=1
  fi
  # One resource: the version information (type 16).
  types=$(sed -n '/Resource Directory section/,/Name Table/p' <<<"$headers" | sed -n 's/.*Entry: ID: \(0x[0-9a-f]*\).*/\1/p' | tr '\n' ' ')
  [ "$types" = "0x000010 " ] || { echo "test-windows: $f carries the resources $types, not its version information alone" >&2; fail=1; }
  check_imports "$f"
done
check_imports "$bin/taskhost.exe"
[ "$fail" = 0 ] || exit 1
echo "test-windows: exports and imports of the DLLs as they should be"

# A fresh prefix, no display: the suites open no window. The ANSI code page follows the locale
# Wine is started in (the registry's Nls\CodePage\ACP is not read by Wine 8): a Western locale
# gives 1252, a locale without an ANSI code page of its own gives 65001.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/taskconv-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
scratch=$(mktemp -d "${TMPDIR:-/tmp}/taskconv-win-out.XXXXXX")
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$scratch"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
locale_1252=en_US.UTF-8
locale_65001=hi_IN.UTF-8
acp() { LC_ALL=$1 wine "$bin/acp_probe.exe" | tr -d '\r'; }
for cp in 1252 65001; do
  loc=locale_$cp
  got=$(acp "${!loc}")
  [ "$got" = "$cp" ] || { echo "test-windows: the locale ${!loc} gives code page $got, not $cp" >&2; exit 1; }
done

for suite in xml_tests gantt_tests mindmap_tests plugin_tests; do
  echo "test-windows: $suite"
  (cd "$bin" && LC_ALL=$locale_1252 wine "./$suite.exe" --gtest_brief=1 2>&1 | tr -d '\r' | tail -n 40) >"$scratch/$suite.log" ||
    true
  # Wine does not pass the exit code through a pipe: the summary says.
  if ! grep -q '^\[  PASSED  \]' "$scratch/$suite.log" || grep -q '^\[  FAILED  \]' "$scratch/$suite.log"; then
    cat "$scratch/$suite.log" >&2
    echo "test-windows: $suite failed" >&2
    exit 1
  fi
  grep -E '^\[  (PASSED|SKIPPED) +\] [0-9]+ test' "$scratch/$suite.log" | sed 's/^/  /'
done

# The contract across the two C++ layouts: the slot table, then the same host built by both
# compilers driving the DLLs, whose call logs and exported files must not differ.
tests/abi/vtable-layouts.sh >"$scratch/layouts.txt" || { cat "$scratch/layouts.txt" >&2; exit 1; }
tail -n 1 "$scratch/layouts.txt" | sed 's/^/  /'
tests/abi/build.sh "$bin" >/dev/null
corpus=${TASKCONV_CORPUS_DIR:-$root/../shared/corpus}
abi_files=()
if [ -d "$corpus" ]; then
  for f in "$corpus"/gan/*.gan "$corpus"/mm/*.mm; do abi_files+=("$(winepath -w "$f")"); done
fi
for layout in msvc gnu; do
  mkdir -p "$scratch/abi-$layout"
  (cd "$scratch/abi-$layout" && LC_ALL=$locale_1252 wine "$root/$bin/abi_host_$layout.exe" abi.log "${abi_files[@]}") ||
    { tail -n 20 "$scratch/abi-$layout/abi.log" >&2 || true; echo "test-windows: the $layout-layout host failed" >&2; exit 1; }
done
for f in abi.log abi-export.gan abi-export.mm; do
  cmp -s "$scratch/abi-msvc/$f" "$scratch/abi-gnu/$f" ||
    { diff "$scratch/abi-msvc/$f" "$scratch/abi-gnu/$f" | head -20 >&2; echo "test-windows: $f differs between the layouts" >&2; exit 1; }
done
echo "  the Microsoft-layout host: $(grep -c '(' "$scratch/abi-msvc/abi.log") slot calls as the DLLs' own layout makes them"

# The same bytes from both builds.
linux_host=$linux_build/bin/taskhost
if [ ! -x "$linux_host" ]; then
  echo "test-windows: no Linux taskhost in $linux_build; the byte comparison is skipped" >&2
  exit 0
fi
files=()
if [ -d "$corpus" ]; then
  files=("$corpus"/gan/*.gan "$corpus"/mm/*.mm)
else
  echo "test-windows: no corpus of real files beside the project; only the example is compared" >&2
fi
compared=0
compare() {
  local what=$1 a=$2 b=$3
  if ! cmp -s "$a" "$b"; then
    echo "test-windows: $what differs between the Linux build and taskhost.exe" >&2
    diff <(head -c 4000 "$a") <(head -c 4000 "$b") | head -20 >&2 || true
    exit 1
  fi
  compared=$((compared + 1))
}
for cp in 1252 65001; do
  loc=locale_$cp
  out=$scratch/cp$cp
  mkdir -p "$out"
  win() { (cd "$out" && LC_ALL=${!loc} wine "$root/$bin/taskhost.exe" "$@"); }
  for plugin_ext in ganttconv:gan mindmapconv:mm; do
    plugin=${plugin_ext%:*}
    ext=${plugin_ext#*:}
    # Under 1252 some of the example's names become '?', which both say.
    "$linux_host" --codepage "$cp" --quiet export "$plugin" "$root/examples/plan.json" "$out/plan-linux.$ext" 2>/dev/null
    win --quiet export "$plugin" "$(winepath -w "$root/examples/plan.json")" "plan-win.$ext" 2>/dev/null
    compare "plan.json as .$ext under code page $cp" "$out/plan-linux.$ext" "$out/plan-win.$ext"
  done
  for f in "${files[@]}"; do
    name=$(basename "$f")
    plugin=ganttconv
    [ "${name##*.}" = mm ] && plugin=mindmapconv
    linux_ok=0 win_ok=0
    "$linux_host" --codepage "$cp" --quiet import "$plugin" "$f" -o "$out/$name-linux.json" 2>/dev/null || linux_ok=$?
    win --quiet import "$plugin" "$(winepath -w "$f")" -o "$name-win.json" 2>/dev/null || win_ok=$?
    if [ "$linux_ok" != "$win_ok" ]; then
      echo "test-windows: the import of $name ends with $linux_ok on Linux and $win_ok on Windows" >&2
      exit 1
    fi
    # A file both refuse is compared no further.
    [ "$linux_ok" = 0 ] || { compared=$((compared + 1)); continue; }
    compare "the import of $name under code page $cp" "$out/$name-linux.json" "$out/$name-win.json"
    "$linux_host" --codepage "$cp" --quiet export "$plugin" "$out/$name-linux.json" "$out/$name-linux.${name##*.}"
    win --quiet export "$plugin" "$name-win.json" "$name-win.${name##*.}"
    compare "the export of $name's tasks under code page $cp" "$out/$name-linux.${name##*.}" "$out/$name-win.${name##*.}"
  done
done
echo "test-windows: $compared files byte-identical from the Linux build and taskhost.exe"
