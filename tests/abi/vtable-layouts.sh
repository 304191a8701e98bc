#!/usr/bin/env bash
# vtable-layouts.sh: the slot of every operation of ITaskTree, ITaskTreeEx, ITaskTreeEx2,
# ITaskExporter and ITaskImporter as clang lays the tables out for the Microsoft C++ ABI
# (i686-pc-windows-msvc, a real host's) and for the Itanium C++ ABI (i686-w64-mingw32, the
# DLLs'), side by side; fails when any operation's slot differs.
#
# The two ABIs are known to differ in two places, and the contract keeps clear of both:
# - Overloaded virtual operations: the Microsoft layout groups the overloads of one name
#   together (in reverse order of declaration), the Itanium layout keeps declaration order. The
#   interfaces have no overloaded operation; the script fails if one appears.
# - The virtual destructor: two slots (complete and deleting) in the Itanium layout, one
#   (scalar deleting) in the Microsoft layout. The interfaces have none (their destructors are
#   protected and not virtual); a converter declares its own after the five operations, so it
#   follows them in both layouts and only its own slots differ. The host never calls it: it
#   calls Release, which deletes the object inside the DLL.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dump() {
  clang++ --target="$1" -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -nostdlibinc -fms-extensions \
    -I "$here/freestanding" -I "$here" -I "$root/plugin" -I "$root/platform/api" \
    -Xclang -fdump-vtable-layouts -S -emit-llvm -o /dev/null "$here/Layouts.cpp" >"$work/$2.txt" 2>&1
}
dump i686-pc-windows-msvc msvc
dump i686-w64-mingw32 itanium
python3 - "$work/msvc.txt" "$work/itanium.txt" <<'PY'
import re, sys

def tables(path):
    """{class: [operation of each slot]}: the table printed for each class itself."""
    result, current = {}, None
    for line in open(path, encoding='utf-8', errors='replace'):
        if re.match(r"^(VFTable|Vtable) for ", line):
            current = re.findall(r"'([^']+)'", line)[-1].replace('(anonymous namespace)::', '')
            result[current] = []
            continue
        if not line.strip() or line.startswith('VFTable indices'):
            current = None
            continue
        m = re.match(r"^\s+\d+ \| (.*)$", line)
        if m and current is not None:
            entry = m.group(1)
            f = re.search(r"::(~?\w+)\(", entry)
            if not f:
                continue  # offset to top, type information
            kind = re.search(r"\[(complete|deleting|scalar deleting)\]", entry)
            result[current].append(f.group(1) + (' [' + kind.group(1) + ']' if kind else ''))
    return result

msvc, itanium = tables(sys.argv[1]), tables(sys.argv[2])
faults = 0
for cls in ('ITaskTree', 'ITaskTreeEx', 'ITaskTreeEx2', 'ITaskExporter', 'ITaskImporter', 'CExporterLayout',
            'CImporterLayout'):
    a, b = itanium.get(cls), msvc.get(cls)
    if not a or not b:
        print(f'vtable-layouts: no table of {cls} from one of the compilers', file=sys.stderr)
        sys.exit(1)
    ops = [n for n in a if '~' not in n]
    if len(set(ops)) != len(ops):
        print(f'vtable-layouts: {cls} has overloaded virtual operations, which the layouts order differently',
              file=sys.stderr)
        faults += 1
    print(f'{cls}:')
    print(f'  {"slot":>4}  {"Itanium (DLLs)":<30} {"Microsoft (host)":<30}')
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else '-'
        y = b[i] if i < len(b) else '-'
        note = ''
        if x != y:
            if '~' in x or '~' in y:
                note = '  destructor: after the operations, never called by the host'
            else:
                note = '  DIFFERS'
                faults += 1
        print(f'  {i:>4}  {x:<30} {y:<30}{note}')
if faults:
    print(f'vtable-layouts: {faults} slots differ between the layouts', file=sys.stderr)
    sys.exit(1)
print('vtable-layouts: every operation has the same slot in both layouts')
PY
