#!/usr/bin/env python3
"""Fails when a file includes another library's private folder.

A library's callers include its public face, "LIB/<path>" from LIB/include/LIB/;
"LIB/src/..." is for LIB's own sources and tests alone.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
include = re.compile(r'#\s*include\s*"([a-z_]+)/src/')
faults = []
for path in root.rglob('*'):
    if path.suffix not in ('.h', '.cpp') or not path.is_file():
        continue
    rel = path.relative_to(root)
    if rel.parts[0] in ('node_modules', '.git') or rel.parts[0].startswith('build'):
        continue
    for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
        m = include.search(line)
        if m and m.group(1) != rel.parts[0]:
            faults.append(f'{rel}:{number}: includes the private folder of {m.group(1)}: {line.strip()}')
print('\n'.join(faults) if faults else 'every include goes through a public face')
sys.exit(1 if faults else 0)
