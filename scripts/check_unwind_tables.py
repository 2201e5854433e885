#!/usr/bin/env python3
"""Fails when a program's unwind search table can hide a function's frame.

The unwinder finds a frame's description through the binary search table of
.eh_frame_hdr. An entry that covers no bytes (an empty cold part of a
function, say) and shares its start with the next function's entry may be
the one found, and a throw through that function then ends the program in
std::terminate. Every ELF executable under the given folder is checked.

usage: check_unwind_tables.py FOLDER|FILE...
"""
import os
import pathlib
import re
import subprocess
import sys

FDE = re.compile(r'^[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ FDE cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.([0-9a-f]+)$')


def executables(paths):
    for arg in paths:
        root = pathlib.Path(arg)
        candidates = [root] if root.is_file() else root.rglob('*')
        for path in candidates:
            if 'CMakeFiles' in path.parts or not path.is_file() or path.is_symlink():
                continue
            if not os.access(path, os.X_OK) or path.suffix in ('.so', '.sh', '.py'):
                continue
            with open(path, 'rb') as f:
                if f.read(4) != b'\x7fELF':
                    continue
            yield path


def faults_of(path):
    dump = subprocess.run(['readelf', '--debug-dump=frames', str(path)],
                          capture_output=True, text=True, check=True).stdout
    symbols = None
    ranges = {}
    faults = []
    for line in dump.splitlines():
        m = FDE.match(line)
        if not m:
            continue
        begin, end = int(m.group(1), 16), int(m.group(2), 16)
        ranges.setdefault(begin, []).append(end)
    for begin, ends in sorted(ranges.items()):
        if any(end == begin for end in ends) and any(end > begin for end in ends):
            if symbols is None:
                symbols = symbols_of(path)
            faults.append(f'{path}: an empty frame description at {begin:#x} hides that of {symbols.get(begin, "?")}')
    return faults


def symbols_of(path):
    """The functions that occupy bytes, by their start: an empty part names none."""
    out = subprocess.run(['nm', '-C', '-S', '--defined-only', str(path)],
                         capture_output=True, text=True).stdout
    names = {}
    for line in out.splitlines():
        parts = line.split(' ', 3)
        if len(parts) == 4 and parts[2] in 'tTwW' and int(parts[1], 16) > 0:
            names.setdefault(int(parts[0], 16), parts[3])
    return names


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    checked = 0
    faults = []
    for path in executables(sys.argv[1:]):
        checked += 1
        faults += faults_of(path)
    print('\n'.join(faults) if faults else f'{checked} programs: every function has its own frame description')
    return 1 if faults or checked == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
