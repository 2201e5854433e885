# shellcheck shell=bash
# Shared by drive.sh, take.sh and the start-up timing (sourced, not run): the checks of the
# program and the tools, a virtual display on a free number, a throw-away
# profile, starting and stopping the program, cleanup, waits with timeouts
# and the failure report.
#
# Set here for the sourcing script: out (the screenshots' folder), exe,
# profile, app_folder, settings, env_vars, app_pid and win. Set by the
# sourcing script: work (the temporary folder, kept on failure; the
# program runs in it), program_log, failed_png (where the screen at a
# failure goes), step, and count (drive.sh numbers its steps; unset, the
# failure report names the step only).

me="$(basename "$0")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
step="start"
xvfb_pid=""
wm_pid=""
app_pid=""
win=""
work=""
program_log=/dev/null
failed_png=""

# A crash of the program leaves a core file in its working folder, which
# is $work (kept on failure, named in the report).
ulimit -c unlimited 2>/dev/null || echo "$me: core dumps stay off (ulimit -c unlimited refused)" >&2

cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

log() { echo "$me: $*"; }

# OUTDIR, then the tools the script uses. Sets out (absolute) and exe;
# exits with 2 when something the run needs is missing.
check_setup() {
  out="$1"
  shift
  if [[ -z "$out" ]]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
  fi
  mkdir -p "$out" && out="$(cd "$out" && pwd)"
  exe="${VELTRA_EXE:-$root/build-rel/veltra_edit/veltra_edit}"
  if [[ ! -x "$exe" ]]; then
    echo "$me: no program at $exe (build it: cmake --build build-rel --target veltra_edit)" >&2
    exit 2
  fi
  # The program runs in $work: a relative path would no longer name it.
  exe="$(realpath "$exe")"
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$me: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
  done
}

fail() {
  echo "$me: step ${count:+$count }'$step' FAILED: $*" >&2
  echo "$me: profile, files and program output kept in $work" >&2
  if [[ -s "$program_log" ]]; then
    echo "$me: the last lines of the program's output ($program_log):" >&2
    tail -n 15 "$program_log" | sed 's/^/    /' >&2
  fi
  local core
  for core in "$work"/core*; do
    [[ -e "$core" ]] && echo "$me: the program left a core dump: $core" >&2
  done
  if [[ -n "${DISPLAY:-}" && -n "$failed_png" ]] && import -silent -window root "$failed_png" 2>/dev/null; then
    echo "$me: the screen at the failure: $failed_png" >&2
  fi
  exit 1
}

# Runs "$@" until it succeeds, for at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}

running() { kill -0 "$app_pid" 2>/dev/null; }
title() { xdotool getwindowname "$win" 2>/dev/null; }
title_is() { [[ "$(title)" == "$1" ]]; }

click() { xdotool mousemove "$1" "$2" sleep 0.15 click "${3:-1}" || fail "xdotool click at $1,$2"; sleep 0.3; }

# An Xvfb on the first free display number from 71; sets DISPLAY.
start_display() {
  step="virtual display"
  local n
  for n in $(seq 71 99); do
    [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  [[ -n "$xvfb_pid" ]] || fail "no free display number"
  wait_for 10 xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not come up"
}

# A window manager (openbox) on the display, for steps whose behaviour
# depends on one (focus, activation, pop-ups closing); sets wm_pid. The
# other steps run without one, where Xvfb puts every window at 0,0.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is missing (scripts/install-deps.sh)"
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # A running manager names itself on the root window.
  wait_for 10 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "openbox did not come up (see $work/openbox.log)"
}

stop_window_manager() {
  [[ -n "$wm_pid" ]] || return 0
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
  wm_pid=""
  # Its marker stays on the root window once it is gone.
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
  return 0
}

# A fresh profile under $1 (the program's folders, the temporary folder)
# with the agreement stored as accepted, so that no dialog covers the
# window. Sets profile, app_folder, settings and env_vars.
# shellcheck disable=SC2034 # settings: read by the sourcing scripts
make_profile() {
  profile="$1"
  app_folder="$profile/local/veltrasorbec/veltraedit"
  settings="$app_folder/settings.json"
  mkdir -p "$profile/home" "$profile/local" "$profile/shared" "$profile/runtime" "$profile/tmp" "$app_folder"
  chmod 700 "$profile/runtime"
  printf '{"version":1,"acceptedOn":"2020-01-01T00:00:00.000"}' >"$app_folder/eula.json"
  # XDG_RUNTIME_DIR (private, 0700) holds the single-instance lock and
  # socket, TMPDIR the fallback for them; shared ones would hand this run's
  # files to any other running instance. LIBC_FATAL_STDERR_: the C library's own fatal messages (a heap
  # found corrupted) go to the program's output, not to a terminal.
  env_vars=(TMPDIR="$profile/tmp" HOME="$profile/home" LOCALAPPDATA="$profile/local" PROGRAMDATA="$profile/shared"
    XDG_RUNTIME_DIR="$profile/runtime" XDG_DATA_HOME="$profile/home/.local/share"
    XDG_CONFIG_HOME="$profile/home/.config" DISPLAY="${DISPLAY:-}" LIBC_FATAL_STDERR_=1)
}

# Turns the Local DNC pane's auto-start off in the profile's settings: steps
# that press Start themselves must not find a server the start-up began (an
# earlier step of the same walk turns it on).
ravik_autostart_off() {
  python3 - "$settings" <<'PY'
import json, os, sys
path = sys.argv[1]
s = {}
if os.path.exists(path):
    with open(path) as f:
        s = json.load(f)
s.setdefault("ravik", {})["autoStart"] = False
with open(path, "w") as f:
    json.dump(s, f)
PY
}

# Starts the program with the arguments, its output appended to
# $program_log, and waits for its window (sets app_pid and win).
start_program() {
  (cd "$work" && exec env "${env_vars[@]}" "$exe" "$@") >>"$program_log" 2>&1 &
  app_pid=$!
  win="$(find_window 'Veltra Edit$' 20)"
  [[ -n "$win" ]] || fail "no window within 20 s"
}

# Prints the first visible window whose name matches $1, polling for up to $2
# seconds. `xdotool search --sync` gives up at the first X error, and a
# window that a starting program makes and drops again during the search
# raises one: every start then looked like a program without a window.
find_window() {
  local deadline=$((SECONDS + $2)) found
  while :; do
    found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)"
    [[ -n "$found" ]] && { echo "$found"; return 0; }
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}

# Ends the program without asking it (the profile stays as it wrote it).
kill_program() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
}
