#!/usr/bin/env bash
# Drives the real program through the workbench, one step per item, on a
# virtual display with a fresh, throw-away profile and sample programs:
# open (command line and a second start handing its files over), typing a
# program line, undo and redo, keyboard selection and copy, save, save as
# (the picker), close with the save prompt (both answers), duplicate, two
# tab groups over one document, detach and re-attach, reorder, reload
# prompt (both answers), go to line, line end, encoding and file type from
# the status bar, the ribbon modes, the theme, the settings screen, and the
# shut-down.
#
# Usage: scripts/screens/drive.sh OUTDIR
#
# Builds nothing: it runs the Release program that `cmake --build build-rel
# --target veltra_edit` made (or $VELTRA_EXE). Every step logs what it checked
# and how (the file on disk, the window title, the settings file, the text
# of the editor read back through the clipboard) and leaves a screenshot
# NN-name.png in OUTDIR. Every wait has a timeout; on failure the script names
# the step, keeps the profile and the program's output (and a core dump if
# the program crashed: core dumps are on, the program runs in that folder),
# and exits non-zero.
#
# The window is driven with xdotool at the positions of the default
# 1100 x 800 window, which Xvfb (no window manager) places at 0,0; the few
# positions that depend on text widths (the status bar cells) are measured
# on a screenshot.
set -uo pipefail

# shellcheck source=scripts/screens/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
check_setup "${1:-}" Xvfb xdotool xwd import convert xclip cmp od

work="$(mktemp -d /tmp/veltra-drive.XXXXXX)"
files="$work/files"
program_log="$work/program.log"
failed_png="$out/failed.png"
count=0
shots=0

begin() {
  count=$((count + 1))
  step="$1"
  log "[$count] $step"
}

# One line per fact checked: what and how.
ok() { log "      ok: $*"; }

# Waits for the window title and logs it as the fact checked.
expect_title() {
  wait_for "${2:-10}" title_is "$1" || fail "window title is '$(title)', expected '$1'"
  ok "window title (xdotool getwindowname) is '$1'"
}

key() { xdotool key "$@" || fail "xdotool key $*"; sleep 0.25; }

# Keys one by one: the editor takes a printable key only after the previous
# one was released.
keys() { local k; for k in "$@"; do xdotool key "$k" || fail "xdotool key $k"; sleep 0.2; done; }
# Text typed character by character, for the same reason.
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    xdotool type -- "${1:i:1}" || fail "xdotool type '${1:i:1}'"
    sleep 0.2
  done
}

# The whole screen area of the window (dialogs of the file picker and the
# combo lists are windows of their own, drawn over it).
shoot() {
  shots=$((shots + 1))
  local name
  name="$(printf '%02d-%s.png' "$shots" "$1")"
  sleep 0.8  # let the last repaint land
  running || fail "the program ended"
  # One plain read of the root: xwd -root pastes window by window and, with
  # more than one colormap on screen, lays black over every pop-up that
  # covers the main window.
  import -silent -window root -crop 1100x800+0+0 +repage "$out/$name" || fail "import -window root"
  log "      screenshot $out/$name"
  last_shot="$out/$name"
}

# What a copy puts on the clipboard, line ends as LF. The clipboard is
# first set to a marker, so a copy that did not happen cannot pass for the
# text.
copied() {
  printf '<no copy>' | xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &
  sleep 0.3
  xdotool key ctrl+c && sleep 0.4 || fail "xdotool copy"
  xclip -o -selection clipboard 2>/dev/null | tr -d '\r'
}

# The editor's text, read back through the clipboard (select all, copy).
editor_text() {
  xdotool key ctrl+a && sleep 0.2 || fail "xdotool select all"
  copied
  # Leave the selection: the next key would replace the whole text.
  xdotool key ctrl+End
  sleep 0.2
}

# $1 got, $2 want, $3 what was read.
_expect_same() {
  [[ "$1" == "$2" ]] || fail "$3 is:
$1
--- expected:
$2"
}

expect_text() {
  _expect_same "$(editor_text)" "$1" "editor text ($2)"
  ok "editor text read back through the clipboard: $2"
}

# The selection, copied with Ctrl+C.
expect_copied() {
  _expect_same "$(copied)" "$1" "the copied selection ($2)"
  ok "Ctrl+C put the selection on the clipboard: $2"
}

# The editor text equals the file's content (line ends ignored).
text_of() { tr -d '\r' <"$1"; }

focus_editor() { click 600 700; }

# A start of the program while one runs: it must hand its command line over
# and end.
second_start() {
  (cd "$work" && exec env "${env_vars[@]}" timeout 15 "$exe" "$@") >>"$program_log" 2>&1
  local rc=$?
  ((rc == 0)) || fail "the second start ended with $rc"
  ok "the second start ended (exit 0) after handing over: $*"
}

# The x centre of the cells of the status bar, measured on the last
# screenshot: the separators are the only pixels of another colour in a row
# above the texts. Sets cell_x (position, encoding, line end, file type).
measure_status_cells() {
  local row
  row="$(convert "$last_shot" -crop 1100x1+0+776 +repage txt:- 2>/dev/null |
    awk -F'[,: ]+' 'NR > 1 { print $1, $NF }')"
  local background
  background="$(echo "$row" | awk '{ print $2 }' | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }')"
  mapfile -t seps < <(echo "$row" | awk -v bg="$background" '$2 != bg { print $1 }')
  ((${#seps[@]} == 5)) || fail "expected 5 separators in the status bar, found ${#seps[@]} (${seps[*]})"
  cell_x=()
  local i
  for i in 0 1 2 3; do cell_x+=($(((seps[i] + seps[i + 1]) / 2))); done
}

# Opens a drop-down of the status bar and picks an entry. The lists open
# above the bar and end on its top edge (39 px per row and 4 px of frame); a list
# wider than the room at the right edge is pushed left, the rows stay.
status_pick() {
  local cell=$1 entries=$2 row=$3
  click "${cell_x[$cell]}" 786
  sleep 0.5
  local top=$((772 - (39 * entries + 4)))
  local x=${cell_x[$cell]}
  ((x > 1100 - 85)) && x=$((1100 - 85))
  click "$x" $((top + 21 + 39 * row))
  sleep 0.5
}

# Differing pixels of two screenshots within a rectangle (w h x y).
changed_pixels() {
  compare -metric AE -crop "$3x$4+$5+$6" "$1" "$2" null: 2>&1 | awk '{ print int($1) }'
}

settings_has() { grep -q "$1" "$settings"; }

# Opens the drop-down at x y, presses the keys and Return in its list.
pick_combo() {
  click "$1" "$2"
  sleep 0.5
  shift 2
  keys "$@" Return
  sleep 0.5
}

# --- the display and the profile ---------------------------------------------

start_display
make_profile "$work/profile"
mkdir -p "$files"
printf '%%\r\nO1000 (POCKET)\r\nN10 G90 G54 G17\r\nN20 T1 M6\r\nN30 S2500 M3\r\nN40 G0 X0 Y0 Z5\r\nN50 G1 Z-2 F200\r\nN60 X40 Y0 F600\r\nN70 X40 Y30\r\nN80 X0 Y30\r\nN90 X0 Y0\r\nN100 G0 Z50\r\nN110 M30\r\n%%\r\n' \
  >"$files/pocket.anc"
# In the system code page (Latin-1 for these bytes), which is what the
# program reads first; the Ø is the byte d8.
printf 'O2000 (DRILL \xd88)\nG90 G54\nT2 M6\nS1800 M3\nG81 X10 Y10 Z-12 R2 F120\nX20\nX30\nG80\nM30\n' >"$files/drill.anc"
printf '0 BEGIN PGM CONTOUR MM\n1 BLK FORM 0.1 Z X+0 Y+0 Z-20\n2 TOOL CALL 3 Z S3000\n3 L Z+100 R0 FMAX\n4 END PGM CONTOUR MM\n' \
  >"$files/contour.h"

begin "first start on an empty profile writes the default settings"
start_program
wait_for 10 test -s "$settings" || fail "no settings.json within 10 s"
ok "settings.json written: $settings"
sleep 0.5
kill_program
# A known theme to start from (the default follows the system).
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"light"/' "$settings"
settings_has '"brightness":"light"' || fail "no brightness key in settings.json"
settings_has '"ribbonMode":"show"' || fail "the default ribbon mode is not 'show'"
ok "settings.json: brightness set to light, ribbon mode show"

# VELTRA_STEPS=GLOB (e.g. '70-*') skips the workbench and runs only the
# matching step files: for working on one feature's steps.
if [[ -z "${VELTRA_STEPS:-}" ]]; then

# --- opening ------------------------------------------------------------------

begin "open two programs from the command line"
start_program "$files/pocket.anc" "$files/drill.anc"
wait_for 20 bash -c "xdotool getwindowname $win | grep -qx 'pocket.anc - Veltra Edit\|drill.anc - Veltra Edit'" ||
  fail "no program tab became active within 20 s"
sleep 1.5  # the other one finishes loading
# Each file is read on a worker and gets its tab when its read is done, so
# the order of the two tabs is the order in which the reads finished. The
# steps below say A for the first one and B for the second.
click 120 168
A="$(title)"
A="${A% - Veltra Edit}"
case "$A" in
pocket.anc) B=drill.anc ;;
drill.anc) B=pocket.anc ;;
*) fail "the first tab is '$A'" ;;
esac
click 270 168
expect_title "$B - Veltra Edit"
ok "both programs have a tab: A = $A, B = $B (window title of each)"
cp "$files/$B" "$work/B.original"
shoot open-two

begin "a second start hands its file over to the running program"
second_start "$files/contour.h"
expect_title "contour.h - Veltra Edit"
n="$(xdotool search --onlyvisible --name 'Veltra Edit$' 2>/dev/null | wc -l)"
((n == 1)) || fail "$n program windows"
ok "one program window (xdotool search)"
shoot handed-over

begin "home page with the recent files"
click 22 168
expect_title "Veltra Edit"
for f in pocket.anc drill.anc contour.h; do
  grep -q "$files/$f" "$app_folder/recent.json" || fail "$f is not in recent.json"
done
ok "recent.json lists the three programs"
shoot home-light

# --- editing ------------------------------------------------------------------

begin "type a program line, undo and redo it"
click 420 168
expect_title "contour.h - Veltra Edit"
focus_editor
key ctrl+End
# Digits, space, a period and a minus: keys the editor's own table does not
# handle, which must still type.
line='N35 G1 X12.5 Y-3'
type_text "$line"
original="$(text_of "$files/contour.h")"
# The file ends with a line end: the end of the text is an empty last line.
edited="$original"$'\n'"$line"
expect_text "$edited" "'$line' typed at the end"
shoot typed
key ctrl+z
expect_text "$original" "undo gives back the text of the file"
shoot undone
key ctrl+y
expect_text "$edited" "redo with Ctrl+Y types the line again"
key ctrl+z
expect_text "$original" "undo again"
key ctrl+shift+z
expect_text "$edited" "redo with Ctrl+Shift+Z types the line again"
key ctrl+z
expect_text "$original" "undo a third time"

begin "select with the keyboard and copy"
key ctrl+Home
key Down
keys shift+Right shift+Right shift+Right
expect_copied "1 B" "Shift+Right three times from the start of line 2"
key shift+End
expect_copied "1 BLK FORM 0.1 Z X+0 Y+0 Z-20" "then Shift+End: the rest of the line, the start stays"
shoot selected
key Down
key Home
key shift+End
expect_copied "2 TOOL CALL 3 Z S3000" "Shift+End from the start of line 3"
key ctrl+End
expect_text "$original" "selecting and copying changed no text"

begin "save"
keys a x
key ctrl+s
wait_for 10 bash -c "[[ \"\$(tail -c 2 '$files/contour.h')\" == ax ]]" || fail "contour.h on disk does not end with 'ax'"
ok "contour.h on disk ends with the typed 'ax'"
shoot saved

begin "save as, through the file picker"
cp "$files/contour.h" "$work/contour.saved"
key ctrl+shift+s
wait_for 10 bash -c "xdotool search --onlyvisible --name '^Save As$' >/dev/null 2>&1" || fail "no 'Save As' picker within 10 s"
ok "the picker window 'Save As' is shown (xdotool search)"
shoot picker
xdotool type --delay 30 "$files/contour_copy.h" || fail "xdotool type"
key Return
wait_for 10 test -s "$files/contour_copy.h" || fail "contour_copy.h was not written"
cmp -s "$files/contour_copy.h" "$work/contour.saved" || fail "contour_copy.h differs from the saved text"
ok "contour_copy.h written with the tab's text (cmp)"
click 420 168  # the title follows when the tab is selected again
expect_title "contour_copy.h - Veltra Edit"
grep -q "$files/contour_copy.h" "$app_folder/recent.json" || fail "contour_copy.h is not in recent.json"
ok "recent.json lists contour_copy.h"
shoot saved-as

begin "close a changed tab, answer Save in the prompt"
focus_editor
key ctrl+End
keys a
key ctrl+w
shoot save-prompt
click 698 477  # Save
expect_title "$B - Veltra Edit"
[[ "$(tail -c 3 "$files/contour_copy.h")" == "axa" ]] || fail "contour_copy.h does not end with the new 'a'"
ok "the prompt saved contour_copy.h before the tab closed (file on disk), $B is active"
shoot closed-saved

begin "close a changed tab, answer Close without saving"
focus_editor
key ctrl+End
keys a
key ctrl+w
sleep 0.8
click 556 477  # Close without saving
expect_title "$A - Veltra Edit"
cmp -s "$files/$B" "$work/B.original" || fail "$B on disk changed"
ok "$B on disk unchanged (cmp), $A is active"
shoot closed-unsaved

begin "open the two programs again through a second start"
second_start "$files/$B"
expect_title "$B - Veltra Edit"
second_start "$files/contour.h"
expect_title "contour.h - Veltra Edit"
shoot reopened

# Tabs now: home, A, B, contour.h.

begin "duplicate a tab"
focus_editor
key ctrl+shift+d
expect_title "contour - Copy.h - Veltra Edit"
shoot duplicated
key ctrl+w
sleep 0.8
shoot duplicate-prompt
click 556 477  # Close without saving: the copy was never saved
expect_title "contour.h - Veltra Edit"
cmp -s "$files/contour.h" "$work/contour.saved" || fail "contour.h on disk changed"
ok "the copy closed, contour.h on disk unchanged (cmp)"

begin "two tab groups over one document (duplicate to the right)"
focus_editor
key ctrl+alt+Right
expect_title "contour.h - Veltra Edit"
focus_editor
key ctrl+End
keys a
shoot two-groups-light
click 120 168  # $A, the left group
expect_title "$A - Veltra Edit"
click 420 168  # contour.h, left group
expect_title "contour.h - Veltra Edit"
focus_editor
expect_text "$(text_of "$files/contour.h")a" "the left tab shows the 'a' typed in the right one"

begin "closing one of the two views leaves the document to the other"
click 620 168  # the copy in the right group
focus_editor
key ctrl+w
sleep 0.8
shoot shared-prompt
click 556 477  # Close without saving: only this view goes
expect_title "contour.h - Veltra Edit"
focus_editor
key ctrl+End
keys x
key ctrl+s
wait_for 10 bash -c "[[ \"\$(tail -c 2 '$files/contour.h')\" == ax ]]" || fail "contour.h on disk does not end with 'ax'"
ok "the remaining tab still edits and saves the document (file on disk ends with 'ax')"
shoot one-group-again

# --- moving ---------------------------------------------------------------------

begin "detach a tab"
click 270 168
expect_title "$B - Veltra Edit"
key alt+Down
shoot detached-light
click 270 168  # the strip's second place now holds contour.h
expect_title "contour.h - Veltra Edit"
click 800 450  # the detached window
expect_title "$B - Veltra Edit"
ok "$B left the strip and lives in the detached window"

begin "re-attach the detached tab"
click 915 262  # the attach button of the detached window's title bar
click 270 168
expect_title "$B - Veltra Edit"
ok "$B is back at its place in the strip"
shoot attached

begin "reorder the strip by dragging a tab"
xdotool mousemove 420 168 mousedown 1 || fail "xdotool mousedown"
for x in 400 360 300 240 180 130 100; do
  xdotool mousemove "$x" 168
  sleep 0.1
done
xdotool mouseup 1
sleep 0.5
click 120 168
expect_title "contour.h - Veltra Edit"
click 420 168
expect_title "$B - Veltra Edit"
ok "contour.h moved from the third place to the first"
shoot reordered

# Tabs now: home, contour.h, A, B.

# --- reload prompts -------------------------------------------------------------

begin "a file changed on disk: answer Reload"
printf 'O2000 (DRILL CHANGED)\nG90 G54\nM30\n' >"$files/$B"
click 270 168
expect_title "$A - Veltra Edit"
click 420 168
sleep 1
shoot reload-prompt
click 714 487  # Reload file from disk
expect_title "$B - Veltra Edit"
focus_editor
expect_text "$(text_of "$files/$B")" "the text read from disk"

begin "a file changed on disk: answer Keep editor changes"
cp "$files/$B" "$work/B.kept"
printf 'O2000 (CHANGED AGAIN)\nM30\n' >"$files/$B"
cp "$files/$B" "$work/B.external"
click 270 168
click 420 168
sleep 1
shoot keep-prompt
click 505 487  # Keep editor changes
expect_title "$B - Veltra Edit"
focus_editor
expect_text "$(text_of "$work/B.kept")" "the editor kept its text"
cmp -s "$files/$B" "$work/B.external" || fail "$B on disk was written"
ok "$B on disk still holds the outside change (cmp)"

# --- go to line -----------------------------------------------------------------

begin "go to a line"
printf 'O2000 (DRILL \xd88)\nG90 G54\nT2 M6\nM30\n' >"$files/$B"
click 270 168
click 420 168
sleep 1
click 714 487  # Reload file from disk
expect_title "$B - Veltra Edit"
focus_editor
key ctrl+g
sleep 0.5
shoot goto-dialog
xdotool type --delay 50 "3" || fail "xdotool type"
key Return
keys a
expect_text "$(printf 'O2000 (DRILL Ø8)\nG90 G54\nT2 M6a\nM30')" "'a' typed at the end of line 3"
key ctrl+z
key ctrl+g
sleep 0.5
xdotool type --delay 50 "99" || fail "xdotool type"
key Return
keys a
expect_text "$(printf 'O2000 (DRILL Ø8)\nG90 G54\nT2 M6\nM30\na')" "line 99 of 5 goes to the last line"
key ctrl+z
shoot went-to-line

# --- status bar -------------------------------------------------------------------

begin "line end from the status bar"
shoot status-before
measure_status_cells
ok "status bar cells measured at x = ${cell_x[*]}"
status_pick 2 3 0  # CRLF (Windows)
key ctrl+s
wait_for 10 bash -c "grep -c \$'\\r\$' '$files/$B' | grep -qx 4" || fail "$B is not saved with CRLF"
ok "$B on disk has CRLF line ends (grep)"
shoot crlf

begin "encoding from the status bar"
measure_status_cells
status_pick 1 3 0  # UTF-8
key ctrl+s
wait_for 10 bash -c "od -An -tx1 '$files/$B' | tr -d ' \\n' | grep -q '4452494c4c20c39838'" ||
  fail "$B is not saved in UTF-8"
ok "$B on disk holds the Ø as the UTF-8 bytes c3 98 (od)"
shoot utf8

begin "file type from the status bar"
before_type="$last_shot"
cp "$settings" "$work/settings.before"
measure_status_cells
status_pick 3 6 2  # Heidenhain
shoot heidenhain
changed="$(changed_pixels "$before_type" "$last_shot" 600 150 0 190)"
((changed > 50)) || fail "the editor's colours did not change ($changed pixels)"
ok "$changed pixels of the editor text changed colour (compare)"
sleep 1
cmp -s "$settings" "$work/settings.before" || fail "the tab's file type changed settings.json"
ok "the choice is the tab's own: settings.json unchanged (cmp)"

# --- settings, ribbon, theme ----------------------------------------------------------

begin "settings screen"
click 840 20
expect_title "Settings - Veltra Edit"
shoot settings-light

begin "ribbon modes"
pick_combo 970 457 Down
wait_for 5 settings_has '"ribbonMode":"hover"' || fail "ribbon mode hover not stored"
ok "settings.json: ribbonMode hover"
shoot ribbon-hover
click 168 16  # File: the ribbon opens over the page
shoot ribbon-hover-open
key Escape
pick_combo 970 347 Down
wait_for 5 settings_has '"ribbonMode":"slide"' || fail "ribbon mode slide not stored"
ok "settings.json: ribbonMode slide"
shoot ribbon-slide
pick_combo 970 347 Down
wait_for 5 settings_has '"ribbonMode":"menu"' || fail "ribbon mode menu not stored"
ok "settings.json: ribbonMode menu"
shoot ribbon-menu
pick_combo 970 347 Up Up Up
wait_for 5 settings_has '"ribbonMode":"show"' || fail "ribbon mode show not stored"
ok "settings.json: ribbonMode show"
shoot ribbon-show

begin "dark theme"
pick_combo 990 391 Down
wait_for 5 settings_has '"brightness":"dark"' || fail "dark theme not stored"
ok "settings.json: brightness dark"
shoot settings-dark
mean="$(convert "$last_shot" -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the window is not dark (mean grey $mean)"
ok "the window is dark (mean grey $mean)"
click 22 168
expect_title "Veltra Edit"
shoot home-dark
click 420 168
expect_title "$B - Veltra Edit"
key alt+Right
expect_title "$B - Veltra Edit"
shoot two-groups-dark
click 620 168
key alt+Left
click 120 168
key alt+Down
shoot detached-dark
click 915 262

begin "shut down: no prompt for tabs that are only being closed"
printf 'O2000 (CHANGED BEFORE CLOSE)\nM30\n' >"$files/$B"
cp "$files/$B" "$work/B.external"
click 1076 20  # the window's close button
# Unedited, changed only on disk: the tab is being closed, so neither a
# reload nor a save prompt may hold up the shut-down.
if ! wait_for 8 bash -c "! kill -0 $app_pid 2>/dev/null"; then
  shoot shutdown-prompt
  fail "the program still runs 8 s after the close button (a prompt? see $last_shot)"
fi
wait "$app_pid" 2>/dev/null
rc=$?
app_pid=""
((rc == 0)) || fail "the program ended with $rc"
ok "the program ended (exit 0); no reload or save prompt showed"
cmp -s "$files/$B" "$work/B.external" || fail "$B on disk was written"
ok "$B on disk untouched by the shut-down (cmp)"
settings_has '"width"' || fail "no window size in settings.json"
ok "settings.json holds the window placement"

fi

# Each feature's steps live in a file of their own under steps/, run in name
# order after the workbench. Each starts the program itself (start_program,
# with the files it needs in $files) and ends it (kill_program or its own
# checked shut-down), so that no file depends on another's state.
for steps in "$(dirname "${BASH_SOURCE[0]}")"/steps/${VELTRA_STEPS:-*}.sh; do
  [[ -e "$steps" ]] || continue
  # shellcheck source=/dev/null
  source "$steps"
done

rm -rf "$work"
log "all $count steps passed; $shots screenshots in $out"
