#!/usr/bin/env python3
"""Writes a pair of NC programs for the whole-file comparison benchmarks and
tests: a left program and a right copy with some of its lines changed.

    make_compare_pair.py LEFT RIGHT SIZE CHANGES [--seed N] [--crlf]

SIZE is a line count ("200000", "1M") or a size in MiB ("64MiB"); CHANGES is
a number of edits ("7") or a share of the lines ("1%", "10%"). An edit
replaces, inserts or deletes one line at a random place, so edits may fall
next to one another. The program is what a CAM system writes: mostly moves
whose coordinates rarely repeat, with a few lines that repeat all through it
(retracts, tool changes, comments, empty lines), which is where a line diff
has choices to make. The same arguments always give the same bytes.

A size in MiB is a bound for both programs, line ends included: the editor
opens at most 64 MiB, so a "64MiB" pair must be one that it can compare.
Where the edits leave the right program over the bound, lines before its
last one are taken off its end until it fits.
"""
import argparse
import random
import sys

REPEATED = [
    b"G00 Z5.000",
    b"G01 Z-1.000 F300",
    b"M05",
    b"M03 S12000",
    b"(CONTOUR)",
    b"",
    b"G90 G17",
    b"M09",
]


def parse_size(text):
    text = text.strip()
    if text.lower().endswith("mib"):
        return None, int(float(text[:-3]) * 1024 * 1024)
    if text.upper().endswith("M"):
        return int(float(text[:-1]) * 1_000_000), None
    if text.upper().endswith("K"):
        return int(float(text[:-1]) * 1_000), None
    return int(text), None


class Program:
    def __init__(self, rng):
        self.rng = rng
        self.x = 0.0
        self.y = 0.0

    def line(self):
        rng = self.rng
        if rng.random() < 0.12:
            return REPEATED[rng.randrange(len(REPEATED))]
        self.x += rng.uniform(-2.0, 2.0)
        self.y += rng.uniform(-2.0, 2.0)
        kind = rng.random()
        if kind < 0.7:
            return b"G01 X%.3f Y%.3f" % (self.x, self.y)
        if kind < 0.9:
            return b"G01 X%.3f Y%.3f F%d" % (self.x, self.y, rng.randrange(100, 3000, 50))
        return b"G02 X%.3f Y%.3f I%.3f J0.000" % (self.x, self.y, rng.uniform(-5.0, 5.0))


def make_pair(size, changes, seed, end_length):
    lines_wanted, bytes_wanted = parse_size(size)
    rng = random.Random(seed)
    program = Program(rng)
    left = [b"%", b"O1000 (COMPARE BENCH)"]
    if lines_wanted is not None:
        while len(left) < lines_wanted - 1:
            left.append(program.line())
    else:
        # With the closing "M30" and its line end still to come.
        total = sum(len(line) + end_length for line in left) + 3 + end_length
        while True:
            line = program.line()
            if total + len(line) + end_length > bytes_wanted:
                break
            left.append(line)
            total += len(line) + end_length
    left.append(b"M30")

    if changes.endswith("%"):
        edits = max(1, round(len(left) * float(changes[:-1]) / 100.0))
    else:
        edits = int(changes)
    right = list(left)
    # Edits are placed by position in the left program, then applied from
    # the end so that one edit does not move the places of the others.
    places = sorted((rng.randrange(len(left)), rng.random(), program.line()) for _ in range(edits))
    for at, kind, new in reversed(places):
        if kind < 0.5:
            right[at] = new if new != right[at] else new + b" X1"
        elif kind < 0.75:
            right.insert(at, new)
        else:
            del right[at]
    if bytes_wanted is not None:
        size = sum(len(line) + end_length for line in right)
        while size > bytes_wanted:
            size -= len(right[-2]) + end_length
            del right[-2]
    return left, right


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("left")
    parser.add_argument("right")
    parser.add_argument("size")
    parser.add_argument("changes")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--crlf", action="store_true")
    args = parser.parse_args()
    end = b"\r\n" if args.crlf else b"\n"
    left, right = make_pair(args.size, args.changes, args.seed, len(end))
    for path, lines in ((args.left, left), (args.right, right)):
        with open(path, "wb") as f:
            f.write(end.join(lines) + end)
    print(args.left, len(left), "lines;", args.right, len(right), "lines", file=sys.stderr)


if __name__ == "__main__":
    main()
