#!/usr/bin/env bash
# bench/peak_load.sh EXE [OUTDIR]
#
# The program's peak memory under a combined load, driven through its
# window with xdotool on a private Xvfb with a throw-away profile (the
# screen scripts' lib.sh): 30 programs of 256 KiB to 2 MiB and a 64 MiB one
# (bench/make_gcode.py) opened from the command line; the 64 MiB program
# compared with a copy of it changed in a few places (a second start hands
# the command over); its 2D simulation opened beside its editor; machine
# formatting (Ctrl+Shift+L) run on it; and lines typed into it while the
# formatting and the simulation work. The process's VmRSS is sampled every
# 100 ms; per phase it prints the largest sample, then VmHWM at the end.
#
# HEAPTRACK=1 runs the program under heaptrack (its data file goes to
# OUTDIR): `heaptrack_print --print-peaks` on it names what holds the heap
# at the peak. With OUTDIR, a screenshot of each phase lands there too, to
# see that every step reached the screen it meant to.
#
# The window is driven at the positions of the default 1100 x 800 window at
# 0,0 (no window manager), as scripts/screens/drive.sh does.
set -euo pipefail

exe=$(realpath "${1:?usage: peak_load.sh EXE [OUTDIR]}")
out=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
[[ -n "$out" ]] && mkdir -p "$out" && out=$(cd "$out" && pwd)

# shellcheck source=SCRIPTDIR/../scripts/screens/lib.sh
source "$here/../scripts/screens/lib.sh"
work=$(mktemp -d)
program_log="$work/program.log"
sampler_pid=""
# Without errexit: the program is gone by then, and a failed kill of it
# would end the trap before the display is stopped.
trap 'set +e; [[ -n "$sampler_pid" ]] && kill "$sampler_pid" 2>/dev/null; cleanup; rm -rf "$work"' EXIT
start_display
make_profile "$work/profile"

files="$work/files"
mkdir -p "$files"
sizes=(262144 524288 1048576 2097152)
programs=()
for i in $(seq 1 30); do
  python3 "$here/make_gcode.py" "$files/p$i.nc" "${sizes[$((i % 4))]}" >/dev/null
  programs+=("$files/p$i.nc")
done
big="$files/big.nc"
python3 "$here/make_gcode.py" "$big" >/dev/null
# The compared copy: a few blocks changed and one removed, far apart.
python3 - "$big" "$files/big_b.nc" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
lines = data.split(b"\r\n")
for k in range(1, 6):
    i = k * len(lines) // 6
    lines[i] = lines[i].replace(b"G1", b"G0")
del lines[len(lines) // 2]
open(sys.argv[2], "wb").write(b"\r\n".join(lines))
PY

runner=()
if [[ -n "${HEAPTRACK:-}" ]]; then
  [[ -n "$out" ]] || { echo "HEAPTRACK needs an OUTDIR for its data" >&2; exit 2; }
  runner=(heaptrack -o "$out/peak_load.heaptrack")
fi

phase="start"
# sample: every 100 ms "ms phase rss_kib" until the program ends.
sample() {
  local t0 now
  t0=$(date +%s%N)
  while kill -0 "$1" 2>/dev/null; do
    now=$(date +%s%N)
    echo "$(((now - t0) / 1000000)) $(cat "$work/phase") $(awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null)"
    sleep 0.1
  done
}
set_phase() {
  phase=$1
  echo "$phase" >"$work/phase"
  echo "$(date +%T) $phase"
}
shot() {
  [[ -n "$out" ]] || return 0
  sleep 0.5
  import -silent -window root "$out/$1.png" 2>/dev/null || true
}
key() { xdotool key "$@"; sleep 0.3; }

set_phase open
(cd "$work" && exec env "${env_vars[@]}" "${runner[@]}" "$exe" "${programs[@]}" "$big") >>"$program_log" 2>&1 &
app_pid=$!
# Under heaptrack the program is heaptrack's child.
pid=$app_pid
for _ in $(seq 1 100); do
  child=$(pgrep -n -f "^$exe" || true)
  [[ -n "$child" ]] && pid=$child && break
  sleep 0.1
done
sample "$pid" >"$work/samples" &
sampler_pid=$!
win="$(find_window 'Veltra Edit$' 60)" || { echo "no window" >&2; exit 1; }
wait_for 120 title_is "big.nc - Veltra Edit" || { echo "the 64 MiB program did not open: $(title)" >&2; exit 1; }
sleep 2
shot 1-open

set_phase compare
(cd "$work" && exec env "${env_vars[@]}" timeout 30 "$exe" compare "$big" "$files/big_b.nc") >>"$program_log" 2>&1
wait_for 120 title_is "big.nc - big_b.nc - Veltra Edit" || { echo "no compare tab: $(title)" >&2; exit 1; }
sleep 5
shot 2-compare

set_phase simulate
# Back to the 64 MiB program's tab (a start that names an open file selects
# its tab), its file type set to G-code in the status bar, then the NC
# menu's Simulation 2D for a milling machine.
(cd "$work" && exec env "${env_vars[@]}" timeout 30 "$exe" "$big") >>"$program_log" 2>&1
wait_for 30 title_is "big.nc - Veltra Edit" || { echo "the program's tab is not back: $(title)" >&2; exit 1; }
click 990 786
sleep 0.6
click 960 594
click 278 16
click 1031 126
sleep 0.5
click 940 159
sleep 0.8
click 736 485
sleep 3
shot 3-simulate

set_phase format
click 200 300  # the editor, left of the simulation
key ctrl+shift+l
sleep 0.5
click 660 607  # the dialog's main button
set_phase type
click 200 300
# Typing while the formatting and the simulation work.
for i in $(seq 1 20); do
  xdotool type --delay 30 "G1 X$i Y$i"
  xdotool key Return
done
sleep 10
shot 4-format-type

set_phase idle
sleep 3
hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
kill "$pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
wait "$sampler_pid" 2>/dev/null || true
sampler_pid=""
awk '{ if ($3 > max[$2]) { max[$2] = $3; at[$2] = $1 } if (!($2 in order)) { order[$2] = ++n; names[n] = $2 } }
     END { for (i = 1; i <= n; i++) printf "  %-9s largest VmRSS %6.0f MiB (at %.1f s)\n", names[i], max[names[i]] / 1024, at[names[i]] / 1000 }' \
  "$work/samples"
echo "VmHWM: $((hwm / 1024)) MiB"
[[ -n "$out" ]] && cp "$work/samples" "$out/samples.txt"
exit 0
