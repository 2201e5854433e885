#!/usr/bin/env bash
# bench/open_program.sh EXE [FILE] [RUNS]
#
# The real program against vim, side by side in one run, on a 64 MiB
# program (made by make_gcode.py when FILE is missing): per run, the seconds
# from the start of `EXE FILE` to its editor showing the file's text and the
# program's peak memory (VmHWM) then; and for vim, `vim -u NONE -es` reading
# the same file and quitting, with its time and peak memory (/usr/bin/time).
# The program runs on a private Xvfb display with a throw-away profile (the
# screen scripts' lib.sh). "Painted" is when the title names the file and
# the text area shows the file's text (not the home page, which comes first
# under the same title). A small Xlib probe (text_probe.c, built with cc) starts the
# program and reads two strips of the screen every millisecond, so the
# figures are good to a few ms; a whole-screen `xwd | convert` per look took
# 0.3-0.4 s on a loaded machine and counted that into every figure.
set -euo pipefail

exe=$(realpath "${1:?usage: open_program.sh EXE [FILE] [RUNS]}")
file=${2:-/tmp/veltra_bench_64m.nc}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
[[ -f "$file" ]] || python3 "$here/make_gcode.py" "$file"
file=$(realpath "$file")
name=$(basename "$file")

# shellcheck source=../scripts/screens/lib.sh
source "$here/../scripts/screens/lib.sh"
work=$(mktemp -d)
program_log="$work/program.log"
trap 'cleanup; rm -rf "$work"' EXIT
start_display
make_profile "$work/profile"

size_mib=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "file: $file ($size_mib MiB)"

# text_probe.c beside this script: the ms from the program's exec to its
# window titled with the file's name and to the file's text painted in it.
cc -O2 -o "$work/text_probe" "$here/text_probe.c" -lX11

for run in $(seq 1 "$runs"); do
  # A killed run leaves its single-instance lock and socket behind; a clean
  # exit does not, so every run starts without them.
  rm -rf "$profile/tmp" "$profile/runtime" && mkdir -p "$profile/tmp" && mkdir -m 700 "$profile/runtime"
  read -r title_ms text_ms < <(cd "$work" && exec env "${env_vars[@]}" "$work/text_probe" "$work/pid" \
    "$name - Veltra Edit" "$exe" "$file" 2>>"$program_log")
  app_pid=$(cat "$work/pid")
  [[ "$text_ms" =~ ^[0-9]+$ ]] || { echo "no painted text within 60 s" >&2; exit 1; }
  hwm_kib=$(awk '/VmHWM/ { print $2 }' "/proc/$app_pid/status")
  kill "$app_pid" 2>/dev/null || true
  while kill -0 "$app_pid" 2>/dev/null; do sleep 0.05; done
  app_pid=""
  awk -v t="$title_ms" -v p="$text_ms" -v m="$hwm_kib" -v s="$size_mib" -v r="$run" \
    'BEGIN { printf "run %d  veltra_edit: %.2f s to the painted text (title %.2f s), peak %.0f MiB (%.1f x the file)\n", r, p / 1000, t / 1000, m / 1024, m / 1024 / s }'
  vim_out=$(/usr/bin/time -f '%e %M' vim -u NONE -es '+q' "$file" 2>&1 >/dev/null | tail -n1)
  awk -v o="$vim_out" -v s="$size_mib" -v r="$run" \
    'BEGIN { split(o, f, " "); printf "run %d  vim -u NONE -es: %.2f s, peak %.0f MiB (%.1f x the file)\n", r, f[1], f[2] / 1024, f[2] / 1024 / s }'
done
echo "$(uptime | sed 's/.*load/load/')"
