#!/usr/bin/env python3
"""Writes a G-code file of a given size (default 64 MiB) with CRLF line ends,
~36 bytes per block, for the text-model benchmarks."""
import random
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "/tmp/veltra_bench_64m.nc"
size = int(sys.argv[2]) if len(sys.argv) > 2 else 64 * 1024 * 1024
rng = random.Random(1)
out = bytearray(b"%\r\nO1000 (BENCH)\r\n")
n = 10
while True:
    line = b"N%d G1 X%.3f Y%.3f F%d\r\n" % (n, rng.uniform(-500, 500), rng.uniform(-500, 500), rng.randint(100, 9000))
    if len(out) + len(line) + 5 > size:
        break
    out += line
    n += 10
out += b"M30\r\n"
out += b"%" * (size - len(out))
with open(path, "wb") as f:
    f.write(out)
print(path, len(out), out.count(b"\n"), "lines")
