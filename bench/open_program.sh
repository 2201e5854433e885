#!/usr/bin/env bash
# bench/open_program.sh EXE [FILE] [RUNS]
#
# The real program against vim, side by side in one run, on a 64 MiB
# program (made by make_gcode.py when FILE is missing): per run, the seconds
# from the start of `EXE FILE` to its editor showing the file's text and the
# program's peak memory (VmHWM) then; and for vim, `vim -u NONE -es` reading
# the same file and quitting, with its time and peak memory (/usr/bin/time).
# The program runs on a private Xvfb display with a throw-away profile (the
# screen scripts' lib.sh). "Painted" is when the title names the file and a
# row of the text area is no longer plain background; the screen is polled,
# so the figures are good to some 30 ms.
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

now() { date +%s.%N; }
size_mib=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "file: $file ($size_mib MiB)"

# The text area's row 40 px below the tab strip: the background of an empty
# editor is one colour; text makes it several.
text_shown() {
  local colours
  colours=$(xwd -root -silent 2>/dev/null | convert xwd:- -crop 600x1+80+230 +repage -unique-colors txt:- 2>/dev/null | wc -l)
  ((colours > 4))
}

for run in $(seq 1 "$runs"); do
  rm -rf "$profile/tmp" && mkdir -p "$profile/tmp"
  t0=$(now)
  (cd "$work" && exec env "${env_vars[@]}" "$exe" "$file") >>"$program_log" 2>&1 &
  app_pid=$!
  until xdotool search --name "^$name - Veltra Edit\$" >/dev/null 2>&1; do
    sleep 0.01
    kill -0 "$app_pid" 2>/dev/null || { echo "the program ended" >&2; exit 1; }
  done
  until text_shown; do sleep 0.01; done
  t1=$(now)
  hwm_kib=$(awk '/VmHWM/ { print $2 }' "/proc/$app_pid/status")
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  awk -v a="$t0" -v b="$t1" -v m="$hwm_kib" -v s="$size_mib" -v r="$run" \
    'BEGIN { printf "run %d  veltra_edit: %.2f s to the painted text, peak %.0f MiB (%.1f x the file)\n", r, b - a, m / 1024, m / 1024 / s }'
  vim_out=$(/usr/bin/time -f '%e %M' vim -u NONE -es '+q' "$file" 2>&1 >/dev/null | tail -n1)
  awk -v o="$vim_out" -v s="$size_mib" -v r="$run" \
    'BEGIN { split(o, f, " "); printf "run %d  vim -u NONE -es: %.2f s, peak %.0f MiB (%.1f x the file)\n", r, f[1], f[2] / 1024, f[2] / 1024 / s }'
done
echo "$(uptime | sed 's/.*load/load/')"
