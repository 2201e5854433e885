#!/usr/bin/env bash
# gtools/bench/analyse_peer.sh GCODE_TOOL [FILE] [RUNS]
#
# `gcode_tool analyse` of a 64 MiB program (made by bench/make_gcode.py when
# FILE is missing) beside two python3 peers in the same run, each reading the
# same file as text and splitting it into lines: "split" counts the lines
# (the least a line-based tool does), "split+count" counts the
# lines and the address letters (str.count per letter over the lines),
# "split+words" also splits every line into words and counts them by their
# letter. Per run: wall seconds and peak memory (/usr/bin/time).
# Target: the analysis no slower than python3 splitting the file and
# counting: the "split" peer is the least of that, and the one to beat.
set -euo pipefail

tool=$(realpath "${1:?usage: analyse_peer.sh GCODE_TOOL [FILE] [RUNS]}")
file=${2:-/tmp/veltra_bench_64m.nc}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
[[ -f "$file" ]] || python3 "$here/../../bench/make_gcode.py" "$file" >/dev/null
split='
import sys
print(len(open(sys.argv[1], encoding="utf-8", newline="").read().splitlines()))
'
count='
import sys
lines = open(sys.argv[1], encoding="utf-8", newline="").read().splitlines()
print(len(lines), [sum(l.count(c) for l in lines) for c in "XYZABCFST"])
'
words='
import collections, sys
counts = collections.Counter()
lines = open(sys.argv[1], encoding="utf-8", newline="").read().splitlines()
for line in lines:
    for word in line.split():
        counts[word[:1]] += 1
print(len(lines), sum(counts.values()))
'
for ((i = 1; i <= runs; ++i)); do
    /usr/bin/time -f "run $i  gcode_tool analyse  %e s  %M KiB" "$tool" analyse "$file" >/dev/null
    /usr/bin/time -f "run $i  python3 split       %e s  %M KiB" python3 -c "$split" "$file" >/dev/null
    /usr/bin/time -f "run $i  python3 split+count %e s  %M KiB" python3 -c "$count" "$file" >/dev/null
    /usr/bin/time -f "run $i  python3 split+words %e s  %M KiB" python3 -c "$words" "$file" >/dev/null
done
