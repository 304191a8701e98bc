#!/usr/bin/env python3
"""check-layout.py: fails when an include crosses the platform layer's floors the wrong way or
two files include each other's headers.

Rooms of platform/ and what each may include of ours (docs/ARCHITECTURE.md):
  common/     common/ only
  api/        api/, common/
  framework/  framework/, api/, common/
  a backend   its own folder, api/, common/ (never the framework)
Outside platform/ nothing includes a backend file but the host's drivers, the stand-in server
and the tests, which are the Linux build's own.
A header of one name in two backends (the same declarations, each backend's own) is, for a
backend's file, the one of its own backend.
A circle is a pair of compiled units (a .cpp with its .h) where each includes the other's header;
a header without a source of its own (a class's private part) is not a unit.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.cpp', '.h', '.inc')
SKIP = {'.git', 'build', 'build-san', 'build-clang', 'build-win32', 'out'}


def tracked_files():
    for top, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith('build')]
        for f in files:
            if f.endswith(SOURCES):
                yield os.path.relpath(os.path.join(top, f), ROOT)


def room_of(path):
    parts = path.split(os.sep)
    if parts[0] != 'platform' or len(parts) < 3:
        return None
    if parts[1] in ('common', 'api', 'framework'):
        return parts[1]
    return 'backend:' + parts[1]


ALLOWED = {
    'common': {'common'},
    'api': {'api', 'common'},
    'framework': {'framework', 'api', 'common'},
}


def main():
    files = list(tracked_files())
    by_name = defaultdict(list)
    for f in files:
        by_name[os.path.basename(f)].append(f)
    faults = []
    includes = {}
    for f in files:
        with open(os.path.join(ROOT, f), encoding='utf-8', errors='replace') as fh:
            names = INCLUDE.findall(fh.read())
        includes[f] = names
        room = room_of(f)
        if room is None:
            continue
        allowed = ALLOWED.get(room, {room, 'api', 'common'})
        for name in names:
            targets = [t for t in by_name.get(os.path.basename(name), []) if room_of(t)]
            # A header that each backend has (the same declarations for the same callers) is the
            # includer's own backend's.
            if room.startswith('backend:') and any(room_of(t) == room for t in targets):
                targets = [t for t in targets if room_of(t) == room]
            for t in targets:
                troom = room_of(t)
                if troom not in allowed:
                    faults.append(f'{f}: includes {name} of {troom}, which {room} may not use')
    # Circles between units: a.cpp/a.h including b.h while b.cpp/b.h include a.h.
    def unit(path):
        return os.path.splitext(path)[0]
    unit_deps = defaultdict(set)
    for f, names in includes.items():
        here = os.path.dirname(f)
        room = room_of(f) or ''
        for name in names:
            candidates = by_name.get(os.path.basename(name), [])
            if room.startswith('backend:') and any(room_of(t) == room for t in candidates):
                candidates = [t for t in candidates if room_of(t) == room]
            for t in candidates:
                if os.path.dirname(t) == here or room_of(t):
                    if unit(t) != unit(f):
                        unit_deps[unit(f)].add(unit(t))
    compiled = {unit(f) for f in files if f.endswith('.cpp')}
    seen = set()
    for a, deps in unit_deps.items():
        if a not in compiled:
            continue
        for b in deps:
            if b in compiled and a in unit_deps.get(b, ()) and (b, a) not in seen:
                seen.add((a, b))
                faults.append(f'{a} and {b} include each other')
    for fault in faults:
        print('check-layout: ' + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
