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
# profile and the program's output (and a core dump if the program crashed),
# and exits non-zero.
set -uo pipefail

# shellcheck source=scripts/screens/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
check_setup "${1:-}" Xvfb xdotool xwd convert

work="$(mktemp -d /tmp/veltra-screens.XXXXXX)"
theme=none

title_is_not() { local t; t="$(title)" && [[ -n "$t" && "$t" != "$1" ]]; }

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
  failed_png="$work/failed-$theme.png"
  make_profile "$work/$theme"
  mkdir -p "$profile/files"

  printf '%%\nO1000 (POCKET)\nN10 G90 G54 G17\nN20 T1 M6\nN30 S2500 M3\nN40 G0 X0 Y0 Z5\nN50 G1 Z-2 F200\nN60 X40 Y0 F600\nN70 X40 Y30\nN80 X0 Y30\nN90 X0 Y0\nN100 G0 Z50\nN110 M30\n%%\n' \
    >"$profile/files/pocket.nc"
  printf 'O2000 (DRILL)\nG90 G54\nT2 M6\nS1800 M3\nG81 X10 Y10 Z-12 R2 F120\nX20\nX30\nG80\nM30\n' >"$profile/files/drill.nc"
  printf '0 BEGIN PGM CONTOUR MM\n1 BLK FORM 0.1 Z X+0 Y+0 Z-20\n2 TOOL CALL 3 Z S3000\n3 L Z+100 R0 FMAX\n4 END PGM CONTOUR MM\n' \
    >"$profile/files/contour.h"

  # A first, empty start writes the default settings; the theme is then set
  # in them as the settings screen would store it.
  step="$theme: first start (default settings)"
  program_log="$profile/first-run.log"
  start_program
  wait_for 10 test -s "$settings" || fail "no settings.json within 10 s"
  sleep 0.5
  kill_program
  step="$theme: set the theme"
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$theme\"/" "$settings"
  grep -q "\"brightness\":\"$theme\"" "$settings" || fail "no brightness key in settings.json"

  step="$theme: start with three programs"
  program_log="$profile/run.log"
  start_program "$profile/files/pocket.nc" "$profile/files/drill.nc" "$profile/files/contour.h"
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

  kill_program
}

start_display
run_theme light
run_theme dark
rm -rf "$work"
echo "take.sh: 8 screenshots in $out"
