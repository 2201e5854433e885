#!/usr/bin/env python3
"""Compares gcode_run with LinuxCNC's standalone interpreter (rs274 -g).

Generates a CAM-style milling program (G0/G1/G2/G3 in G17, G90/G91, arcs by
R and by I/J), runs both interpreters on it, and checks that every motion
ends at the same point and every arc has the same centre. Then times both on
the same program, alternating, RUNS times each (gcode_run --count: reading
the file, interpretation and bounding box; rs274: reading and interpreting
with canonical output to /dev/null). Each figure is the median of the runs,
as wall time and as CPU time (user + system, which a loaded machine disturbs
less), less the median start-up time of the same program on a two-line
file.

With --huge-heap both programs run with glibc's malloc on transparent huge
pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=1): where fresh small pages are
expensive (virtual machines), the million line texts gcode_run keeps in
memory cost more to map than to interpret.

usage: compare_rs274.py [--huge-heap] GCODE_RUN [LINES] [RUNS]
"""

import math
import os
import statistics
import random
import re
import subprocess
import sys
import tempfile
import time


def program(lines):
    rnd = random.Random(20261215)
    out = ["G17 G90 G40 G54", "G0 Z5", "F800"]
    x = y = 0.0
    n = 10
    while len(out) < lines - 1:
        kind = rnd.random()
        if kind < 0.15:
            x, y = round(rnd.uniform(-200, 200), 3), round(rnd.uniform(-200, 200), 3)
            out.append(f"N{n} G0 X{x} Y{y}")
        elif kind < 0.45:
            nx, ny = round(x + rnd.uniform(-20, 20), 3), round(y + rnd.uniform(-20, 20), 3)
            out.append(f"N{n} G1 X{nx} Y{ny} Z{round(rnd.uniform(-3, 0), 3)}")
            x, y = nx, ny
        elif kind < 0.7:
            # arc by R: the radius at least half the chord
            nx, ny = round(x + rnd.uniform(-15, 15), 3), round(y + rnd.uniform(-15, 15), 3)
            chord = math.hypot(nx - x, ny - y)
            r = round(chord / 2 + rnd.uniform(0.5, 20), 3)
            out.append(f"N{n} G{rnd.choice((2, 3))} X{nx} Y{ny} R{r}")
            x, y = nx, ny
        elif kind < 0.92:
            # arc by centre: the end point on the circle, so both agree
            i, j = round(rnd.uniform(-10, 10), 3), round(rnd.uniform(-10, 10), 3)
            cx, cy = x + i, y + j
            rad = math.hypot(i, j)
            a = rnd.uniform(0, 2 * math.pi)
            nx, ny = round(cx + rad * math.cos(a), 4), round(cy + rad * math.sin(a), 4)
            # keep the end exactly on the circle within the 4 decimals written
            out.append(f"N{n} G{rnd.choice((2, 3))} X{nx} Y{ny} I{i} J{j}")
            x, y = nx, ny
        else:
            dx, dy = round(rnd.uniform(-5, 5), 3), round(rnd.uniform(-5, 5), 3)
            out.append(f"N{n} G91 G1 X{dx} Y{dy}")
            out.append(f"N{n + 1} G90")
            x, y = x + dx, y + dy
        n += 10
    out.append("G0 Z5")  # not after an arc: a lone M2 would repeat it without R, I or J
    out.append("M2")
    return out


NUM = r"(-?\d+\.\d+)"


def ours(gcode_run, path):
    text = subprocess.run([gcode_run, "--ignore-unknown-m", path], check=True, capture_output=True, text=True).stdout
    moves = []
    for line in text.splitlines():
        m = re.match(r"L(\d+) (G[0-3])Instruction action .*? to=\[([^\]]*)\]( center=\(([^)]*)\))?", line)
        if m:
            to = [float(v) for v in m.group(3).split(",")]
            centre = [float(v) for v in m.group(5).split(",")] if m.group(5) else None
            moves.append((int(m.group(1)), m.group(2), to, centre))
    return moves


def theirs(path):
    with tempfile.NamedTemporaryFile("r", suffix=".txt") as out:
        subprocess.run(["rs274", "-g", path, out.name], check=True, stdin=subprocess.DEVNULL, capture_output=True)
        moves = []
        for line in open(out.name):
            m = re.search(r"(STRAIGHT_TRAVERSE|STRAIGHT_FEED|ARC_FEED)\(([^)]*)\)", line)
            if not m:
                continue
            v = [float(a) for a in m.group(2).split(",")]
            if m.group(1) == "ARC_FEED":
                moves.append(("arc", [v[0], v[1], v[5]], [v[2], v[3]]))
            else:
                moves.append(("line", v[0:3], None))
        return moves


def timed(cmd, env):
    """Wall and CPU (user + system) seconds of one run of cmd."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed with {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def median_times(cmd, env, runs):
    samples = [timed(cmd, env) for _ in range(runs)]
    return statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples)


def main():
    args = sys.argv[1:]
    env = dict(os.environ)
    if args and args[0] == "--huge-heap":
        args = args[1:]
        env["GLIBC_TUNABLES"] = "glibc.malloc.hugetlb=1"
    gcode_run = args[0]
    lines = int(args[1]) if len(args) > 1 else 100000
    runs = int(args[2]) if len(args) > 2 else 5
    with tempfile.NamedTemporaryFile("w", suffix=".ngc", delete=False) as f:
        f.write("\n".join(program(lines)) + "\n")
        path = f.name
    with tempfile.NamedTemporaryFile("w", suffix=".ngc", delete=False) as f:
        f.write("G0 X1\nM2\n")
        tiny = f.name
    text = open(path).read().splitlines()
    # Lines without a motion word of their own (a lone G90, M2) repeat the
    # last motion in ours with a zero length; rs274 emits nothing for them.
    a = [m[1:] for m in ours(gcode_run, path) if re.search(r"G[0-3](?!\d)", text[m[0] - 1])]
    b = theirs(path)
    mismatches = abs(len(a) - len(b))
    worst_end = worst_centre = 0.0
    for (kind, to, centre), (g, our_to, our_centre) in zip(b, a):
        d = max(abs(p - q) for p, q in zip(to, our_to))
        worst_end = max(worst_end, d)
        if centre is not None:
            dc = max(abs(p - q) for p, q in zip(centre, our_centre))
            worst_centre = max(worst_centre, dc)
            if dc > 2e-3:
                mismatches += 1
        if d > 2e-3:
            mismatches += 1
    print(f"motions: ours {len(a)}, rs274 {len(b)}; mismatches {mismatches}; "
          f"worst end difference {worst_end:.6f} mm, worst centre difference {worst_centre:.6f} mm")
    ours_cmd = [gcode_run, "--count", "--ignore-unknown-m"]
    theirs_cmd = ["rs274", "-g"]
    startup_ours = median_times(ours_cmd + [tiny], env, runs)
    startup_theirs = median_times(theirs_cmd + [tiny, "/dev/null"], env, runs)
    samples_ours, samples_theirs = [], []
    for _ in range(runs):  # alternating, so that both see the same machine load
        samples_ours.append(timed(ours_cmd + [path], env))
        samples_theirs.append(timed(theirs_cmd + [path, "/dev/null"], env))
    for name, index in (("wall", 0), ("cpu", 1)):
        t_ours = statistics.median(s[index] for s in samples_ours) - startup_ours[index]
        t_theirs = statistics.median(s[index] for s in samples_theirs) - startup_theirs[index]
        print(f"{lines} lines, {name} time (median of {runs}, start-up excluded): gcode_run --count {t_ours:.3f} s "
              f"({lines / t_ours / 1e6:.2f} M lines/s), rs274 -g {t_theirs:.3f} s ({lines / t_theirs / 1e6:.2f} M "
              f"lines/s), ratio {t_theirs / t_ours:.1f}x")
    os.unlink(path)
    os.unlink(tiny)
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
