#!/usr/bin/env bash
# Screenshots of the real program on a virtual display, light and dark:
#   home.png, two_groups.png, detached.png, settings.png   (each as -light/-dark)
#
# Usage: scripts/screens/take.sh OUTDIR
#
# Builds nothing: it runs the Release program that `cmake --build build-rel
# --target veltra_edit` made (or $VELTRA_EXE). Each theme runs on a fresh,
# throw-away profile (LOCALAPPDATA, PROGRAMDATA, HOME) with sample programs;
# the agreement is stored as accepted beforehand so that no dialog covers the
# window. The window is driven with xdotool at the positions of the default
# 1100 x 800 window, which Xvfb (no window manager) places at 0,0.
#
# Every step has a timeout; on failure the script names the step, keeps the
# profile and the program's output, and exits non-zero.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${1:-}"
if [[ -z "$out" ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
mkdir -p "$out" && out="$(cd "$out" && pwd)"
exe="${VELTRA_EXE:-$root/build-rel/veltra_edit/veltra_edit}"
if [[ ! -x "$exe" ]]; then
  echo "take.sh: no program at $exe (build it: cmake --build build-rel --target veltra_edit)" >&2
  exit 2
fi
for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "take.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/veltra-screens.XXXXXX)"
step="start"
theme=none
xvfb_pid=""
app_pid=""

cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

fail() {
  echo "take.sh: step '$step' failed: $*" >&2
  echo "take.sh: profile and program output kept in $work" >&2
  [[ -n "${DISPLAY:-}" ]] && xwd -root -silent 2>/dev/null | convert xwd:- "$work/failed-$theme.png" 2>/dev/null &&
    echo "take.sh: the screen at the failure: $work/failed-$theme.png" >&2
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

title_is() { [[ "$(xdotool getwindowname "$win" 2>/dev/null)" == "$1" ]]; }
title_is_not() { local t; t="$(xdotool getwindowname "$win" 2>/dev/null)" && [[ -n "$t" && "$t" != "$1" ]]; }
running() { kill -0 "$app_pid" 2>/dev/null; }

click() { xdotool mousemove "$1" "$2" sleep 0.2 click "${3:-1}" || fail "xdotool click at $1,$2"; }

shoot() {
  step="screenshot $1"
  sleep 1  # let the last repaint land
  running || fail "the program ended"
  xwd -id "$win" -silent | convert xwd:- "$out/$1-$theme.png" || fail "xwd/convert"
  echo "take.sh: $out/$1-$theme.png"
}

# Opens the context menu of the strip tab at ($1, $2) and picks the entry of
# its Groups sub-menu that lies $3 rows below "Move left" (0 = Move left,
# 1 = Move right, 2 = Detach tab). The menu opens at the pointer; Groups is
# its seventh row, the sub-menu opens at its right edge.
tab_group_action() {
  local x=$1 y=$2 row=$3
  click "$x" "$y" 3
  sleep 0.5
  local gx=$((x + 80)) gy=$((y + 255))
  # The first hover right after the menu opened does not always open the
  # sub-menu; leaving the row and entering it again always does.
  xdotool mousemove "$gx" "$gy" sleep 0.6 || fail "hover Groups"
  xdotool mousemove "$gx" $((gy - 39)) sleep 0.4 || fail "leave Groups"
  xdotool mousemove "$gx" "$gy" sleep 0.8 || fail "hover Groups again"
  # Slide right into the sub-menu along its first row, then down.
  xdotool mousemove $((x + 210)) $((y + 258)) sleep 0.3 || fail "enter the sub-menu"
  xdotool mousemove $((x + 240)) $((y + 258 + row * 39)) sleep 0.3 click 1 || fail "choose the sub-menu entry"
}

run_theme() {
  theme=$1
  local profile="$work/$theme"
  mkdir -p "$profile/home" "$profile/local" "$profile/shared" "$profile/files" "$profile/runtime" "$profile/tmp"
  chmod 700 "$profile/runtime"
  local app_folder="$profile/local/veltrasorbec/veltraedit"
  mkdir -p "$app_folder"
  printf '{"version":1,"acceptedOn":"2020-01-01T00:00:00.000"}' >"$app_folder/eula.json"

  printf '%%\nO1000 (POCKET)\nN10 G90 G54 G17\nN20 T1 M6\nN30 S2500 M3\nN40 G0 X0 Y0 Z5\nN50 G1 Z-2 F200\nN60 X40 Y0 F600\nN70 X40 Y30\nN80 X0 Y30\nN90 X0 Y0\nN100 G0 Z50\nN110 M30\n%%\n' \
    >"$profile/files/pocket.nc"
  printf 'O2000 (DRILL)\nG90 G54\nT2 M6\nS1800 M3\nG81 X10 Y10 Z-12 R2 F120\nX20\nX30\nG80\nM30\n' >"$profile/files/drill.nc"
  printf '0 BEGIN PGM CONTOUR MM\n1 BLK FORM 0.1 Z X+0 Y+0 Z-20\n2 TOOL CALL 3 Z S3000\n3 L Z+100 R0 FMAX\n4 END PGM CONTOUR MM\n' \
    >"$profile/files/contour.h"

  # TMPDIR too: the single-instance lock and socket live in the temporary
  # folder, and a shared one would hand this run's files to any other
  # Veltra Edit running on the machine.
  local env_vars=(TMPDIR="$profile/tmp" HOME="$profile/home" LOCALAPPDATA="$profile/local" PROGRAMDATA="$profile/shared"
    XDG_RUNTIME_DIR="$profile/runtime" XDG_DATA_HOME="$profile/home/.local/share"
    XDG_CONFIG_HOME="$profile/home/.config" DISPLAY="$DISPLAY")

  # A first, empty start writes the default settings; the theme is then set
  # in them as the settings screen would store it.
  step="$theme: first start (default settings)"
  env "${env_vars[@]}" "$exe" >"$profile/first-run.log" 2>&1 &
  app_pid=$!
  win="$(timeout 20 xdotool search --sync --onlyvisible --name '^Veltra Edit$' 2>/dev/null | head -n1)"
  [[ -n "$win" ]] || fail "no window within 20 s"
  wait_for 10 test -s "$app_folder/settings.json" || fail "no settings.json within 10 s"
  sleep 0.5
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  step="$theme: set the theme"
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$theme\"/" "$app_folder/settings.json"
  grep -q "\"brightness\":\"$theme\"" "$app_folder/settings.json" || fail "no brightness key in settings.json"

  step="$theme: start with three programs"
  env "${env_vars[@]}" "$exe" "$profile/files/pocket.nc" "$profile/files/drill.nc" "$profile/files/contour.h" \
    >"$profile/run.log" 2>&1 &
  app_pid=$!
  win="$(timeout 20 xdotool search --sync --onlyvisible --name 'Veltra Edit$' 2>/dev/null | head -n1)"
  [[ -n "$win" ]] || fail "no window within 20 s"
  step="$theme: programs open"
  wait_for 20 title_is_not "Veltra Edit" || fail "no program tab became active within 20 s"
  sleep 1.5  # the other two finish loading

  step="$theme: home page"
  click 22 168
  wait_for 10 title_is "Veltra Edit" || fail "the home tab did not become active"
  shoot home

  step="$theme: settings screen"
  click 840 20  # the settings action of the title bar
  wait_for 10 title_is "Settings - Veltra Edit" || fail "the settings tab did not open"
  shoot settings

  step="$theme: two tab groups"
  click 420 168  # the third program tab (the settings tab opened after it)
  wait_for 10 title_is_not "Settings - Veltra Edit" || fail "the third tab did not become active"
  tab_group_action 420 168 1  # Move right
  shoot two_groups

  step="$theme: detached tab"
  click 120 168  # the first program tab of the left group
  sleep 0.5
  # The strip's own key for "Detach tab" (the menu path is the one above).
  xdotool key alt+Down || fail "xdotool key"
  sleep 0.5
  # The strip selects the detached tab's left neighbour; show a program
  # beside the floating window rather than whatever that neighbour is.
  click 120 168
  shoot detached

  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
}

step="virtual display"
for n in $(seq 71 99); do
  [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] && continue
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
[[ -n "$xvfb_pid" ]] || fail "no free display number"
wait_for 10 xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not come up"

run_theme light
run_theme dark
rm -rf "$work"
echo "take.sh: 8 screenshots in $out"
