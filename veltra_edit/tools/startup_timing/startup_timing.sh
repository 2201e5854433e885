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

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

here=$(cd "$(dirname "$0")" && pwd)
cc -O2 -o "$work/window_probe" "$here/window_probe.c" -lX11

for n in $(seq 120 160); do
  [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
[[ -n "$xvfb_pid" ]] || { echo "no free display number" >&2; exit 1; }
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

profile="$work/profile"
app_folder="$profile/local/veltrasorbec/veltraedit"
mkdir -p "$profile/home" "$profile/local" "$profile/shared" "$profile/runtime" "$profile/tmp" "$app_folder"
chmod 700 "$profile/runtime"
printf '{"version":1,"acceptedOn":"2020-01-01T00:00:00.000"}' >"$app_folder/eula.json"
# TMPDIR: the single-instance lock and socket live there; a shared one
# would hand this run's command line to another running instance.
env_vars=(TMPDIR="$profile/tmp" HOME="$profile/home" LOCALAPPDATA="$profile/local" PROGRAMDATA="$profile/shared"
  XDG_RUNTIME_DIR="$profile/runtime" XDG_DATA_HOME="$profile/home/.local/share"
  XDG_CONFIG_HOME="$profile/home/.config" DISPLAY="$DISPLAY")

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
