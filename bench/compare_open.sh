#!/bin/sh
# Side by side in one run: python3 reading, decoding (latin-1) and splitting
# the benchmark file, then the text model opening it.
# Usage: bench/compare_open.sh BUILD_DIR [FILE]
set -e
build=${1:-build-release}
file=${2:-/tmp/veltra_bench_64m.nc}
[ -f "$file" ] || python3 "$(dirname "$0")/make_gcode.py" "$file"
python3 - "$file" <<'PY'
import sys, time
best = 1e9
for _ in range(5):
    t = time.perf_counter()
    with open(sys.argv[1], "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    best = min(best, time.perf_counter() - t)
print("python3 read+decode+split: %.3f s (%d lines)" % (best, len(lines)))
PY
VELTRA_BENCH_FILE="$file" "$build/bench/bench_text_model" --benchmark_filter=Open
