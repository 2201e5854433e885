#!/usr/bin/env bash
# startup_timing.sh EXE [RUNS] [-- ARGS...]
#
# Starts the program RUNS times (default 7) on a private Xvfb display with a
# fresh throw-away profile each time (the agreement already accepted, so the
# home page is what shows) and prints, per run, the milliseconds from exec to
# the main window being mapped and visible and to its page being painted
# (window_probe.c, built here with cc and Xlib), then the medians and the
# load.
# The first run of the profile writes the default settings; the runs after
# it read them, as a warm start does.
set -euo pipefail

exe=${1:?usage: startup_timing.sh EXE [RUNS] [-- ARGS...]}
runs=${2:-7}
shift $(($# >= 2 ? 2 : 1))
[[ "${1:-}" == "--" ]] && shift
extra=("$@")

here=$(cd "$(dirname "$0")" && pwd)
# The virtual display and the throw-away profile are the screen scripts' own.
# shellcheck source=SCRIPTDIR/../../../scripts/screens/lib.sh
source "$here/../../../scripts/screens/lib.sh"
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT

cc -O2 -o "$work/window_probe" "$here/window_probe.c" -lX11
start_display
make_profile "$work/profile"

times=()
paints=()
for i in $(seq 0 "$runs"); do
  # A killed run leaves its single-instance lock and socket behind; a clean
  # exit does not, so every run starts without them.
  rm -rf "$profile/tmp" && mkdir -p "$profile/tmp"
  read -r ms painted < <(env "${env_vars[@]}" "$work/window_probe" "$work/pid" "$exe" "${extra[@]}" 2>>"$work/program.log")
  pid=$(cat "$work/pid")
  sleep 0.5
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if ((i == 0)); then
    echo "first start (writes the settings): shown $ms ms, painted $painted ms"
  else
    echo "run $i: shown $ms ms, painted $painted ms"
    times+=("$ms")
    paints+=("$painted")
  fi
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "median of ${#times[@]} warm runs: shown $(median "${times[@]}") ms, painted $(median "${paints[@]}") ms;" \
  "$(uptime | sed 's/.*load/load/')"
