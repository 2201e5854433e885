# shellcheck shell=bash
# Where the keys go around the dialogs, under a window manager (openbox) as
# on a desktop, where a file picker is a window of its own and its closing
# hands the focus back through the window manager; light and dark (sourced
# by drive.sh):
# - a picker opened from the compare dialog: the keys after it stay the
#   dialog's, nothing reaches the program behind it;
# - a dialog opened from the ribbon (PDF export) closed: the next keys move
#   the editor's cursor and type there;
# - the PDF export dialog: Escape cancels it, Enter exports;
# - a chord with Alt types no letter into the program;
# - the tool offset dialog (Local DNC pane, stand-in server): Tab goes from
#   value box to value box, Enter saves.
# Each is checked by what the program does: the editor's text read back,
# the window title, the file written, the offsets the stand-in stores.

keys_file="$files/keys.nc"
keys_text=$'N10 G0 X0\nN20 G1 X10\nN30 G1 Y10\nN40 G1 X0\nN50 M30'
printf '%s\n' "$keys_text" >"$keys_file"
printf 'N10 G0 X5\nN20 G1 X15\n' >"$files/keys-left.nc"
printf 'N10 G0 X5\nN20 G1 X25\n' >"$files/keys-right.nc"

# The stand-in DNC server, as in the Local DNC steps, on ports of its own.
export VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000))
export VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000))
export VELTRA_STANDIN_SEED=demo
export VELTRA_STANDIN_CONFIG_ROOT="$work/keys-dnc-config"
export VELTRA_STANDIN_STATE_FILE="$work/keys-standin-state.txt"
keys_log="$app_folder/logs/latest.log"

_keys_theme() {
  python3 - "$settings" "$1" <<'PY'
import json, os, sys
path, brightness = sys.argv[1], sys.argv[2]
s = {}
if os.path.exists(path):
    with open(path) as f:
        s = json.load(f)
s.setdefault("theme", {})["brightness"] = brightness
s.setdefault("ravik", {})["autoStart"] = False
with open(path, "w") as f:
    json.dump(s, f)
PY
}

# The program on keys.nc, its window at 0,0 (where the positions of drive.sh
# are) and active.
_keys_start() {
  start_program "$keys_file"
  expect_title "keys.nc - Veltra Edit" 20
  xdotool windowmove --sync "$win" 0 0 || fail "xdotool windowmove"
  xdotool windowactivate --sync "$win" || fail "xdotool windowactivate"
  sleep 1
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$win")"
  ((X == 0 && Y == 0)) || fail "the window is at $X,$Y, not at 0,0"
}

_keys_picked() {
  local picker
  picker="$(find_window '^Open$' 10)" || fail "no file picker opened"
  sleep 0.5
  [[ -n "${2:-}" ]] && shoot "$2"
  type_text "$1"
  key Return
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Open\$' >/dev/null 2>&1" || fail "the picker stayed open"
  sleep 1
}

for keys_theme in light dark; do
  stop_window_manager
  _keys_theme "$keys_theme"
  start_window_manager
  pdf_out="$files/keys-$keys_theme.pdf"
  rm -f "$pdf_out"

  begin "keys: Escape closes the PDF export dialog and the next keys are the editor's ($keys_theme)"
  _keys_start
  click 168 16  # File
  click 510 88  # PDF
  sleep 1.5
  shoot keys-pdf-$keys_theme
  key Escape
  sleep 0.8
  keys Down Down
  type_text Q
  expect_text $'N10 G0 X0\nN20 G1 X10\nQN30 G1 Y10\nN40 G1 X0\nN50 M30' \
    "Escape closed the dialog; Down Down moved the cursor to line 3 and Q was typed there"
  key ctrl+z
  expect_text "$keys_text" "Ctrl+Z undid the Q"

  begin "keys: a chord with Alt types nothing into the program ($keys_theme)"
  keys ctrl+Home alt+x alt+q alt+5
  type_text Z
  expect_text "Z$keys_text" "Alt+X, Alt+Q and Alt+5 typed nothing; the Z after them was typed at the start"
  key ctrl+z
  expect_text "$keys_text" "Ctrl+Z undid the Z"

  begin "keys: Enter in the PDF export dialog exports, then the keys are the editor's ($keys_theme)"
  click 168 16
  click 510 88
  sleep 1.5
  type_text "$pdf_out"
  shoot keys-pdf-path-$keys_theme
  key Return
  wait_for 15 test -s "$pdf_out" || fail "Enter wrote no $pdf_out"
  [[ "$(head -c 5 "$pdf_out")" == "%PDF-" ]] || fail "$pdf_out is no PDF"
  ok "Enter exported $pdf_out (a PDF file)"
  sleep 1
  keys ctrl+Home Down Down Down
  type_text W
  expect_text $'N10 G0 X0\nN20 G1 X10\nN30 G1 Y10\nWN40 G1 X0\nN50 M30' \
    "the dialog closed; Ctrl+Home and Down Down Down moved the cursor to line 4 and W was typed there"
  key ctrl+z
  expect_text "$keys_text" "Ctrl+Z undid the W"
  key ctrl+f
  sleep 0.5
  shoot keys-find-bar-$keys_theme
  key Escape

  begin "keys: after the compare dialog's file pickers the keys stay the dialog's ($keys_theme)"
  click 602 88  # Compare
  sleep 1.5
  click 426 375  # Left: Select an unopened file
  sleep 0.5
  click 786 364  # Browse
  _keys_picked "$files/keys-left.nc" keys-picker-$keys_theme
  type_text x
  shoot keys-compare-left-picked-$keys_theme
  click 424 461  # Right: Select an unopened file
  sleep 0.5
  click 786 450  # Browse
  _keys_picked "$files/keys-right.nc"
  type_text x
  shoot keys-compare-picked-$keys_theme
  # Enter after the picker is the dialog's: it compares.
  key Return
  wait_for 10 bash -c "! xdotool getwindowname $win | grep -qx 'keys.nc - Veltra Edit'" ||
    fail "Enter after the pickers did not compare (title '$(title)')"
  ok "Enter compared: the window title is '$(title)'"
  sleep 1
  shoot keys-compared-$keys_theme
  click 108 169  # the keys.nc tab
  expect_title "keys.nc - Veltra Edit" 10
  expect_text "$keys_text" "nothing typed after the pickers reached the program behind the dialog"
  ! grep -q x "$keys_file" || fail "keys.nc changed on disk"

  begin "keys: Tab goes from offset box to offset box and Enter saves ($keys_theme)"
  click 1077 222  # the Local DNC pane
  sleep 1
  started="$(grep -c "local DNC server started" "$keys_log" 2>/dev/null)"
  click 904 436  # Start
  wait_for 20 bash -c "(( \$(grep -c 'local DNC server started' '$keys_log') > ${started:-0} ))" || fail "the log shows no started server ($keys_log)"
  sleep 1.5
  click 900 110  # Fraiseuse 1
  sleep 2
  click 963 104  # tools
  sleep 2.5
  expect_title "Tool: Fraiseuse 1 - Veltra Edit" 10
  shoot keys-tools-$keys_theme
  tools_shot="$last_shot"
  writes="$(sed -n 's/^toolWrites //p' "$VELTRA_STANDIN_STATE_FILE" 2>/dev/null)"
  click 709 277  # edit T1
  sleep 1.5
  click 525 375  # the first value
  key ctrl+a
  [[ "$keys_theme" == light ]] && first=125.5 || first=130.25
  type_text "$first"
  key Tab
  type_text 0.5
  shoot keys-offsets-typed-$keys_theme
  dialog_shot="$last_shot"
  key Return
  wait_for 10 bash -c "[[ \"\$(sed -n 's/^toolWrites //p' '$VELTRA_STANDIN_STATE_FILE')\" -gt ${writes:-0} ]]" ||
    fail "Enter sent no offset write"
  stored="$(sed -n 's/^offsets Fraiseuse 1 T1:\([^ ]*\).*/\1/p' "$VELTRA_STANDIN_STATE_FILE")"
  [[ "$stored" == "Longueur=$first;Usure=0.5;"* ]] || fail "the stand-in stores T1 as: $stored"
  ok "Tab moved to the second box and Enter saved: the stand-in stores T1 $stored"
  sleep 1.5
  shoot keys-offsets-saved-$keys_theme
  # The dialog's buttons are gone: that area is as before the dialog.
  n="$(changed_pixels "$tools_shot" "$last_shot" 400 60 350 500)"
  m="$(changed_pixels "$dialog_shot" "$last_shot" 400 60 350 500)"
  ((n < 50 && m > 500)) || fail "the offset dialog did not close ($n pixels differ from before it, $m from it)"
  ok "the dialog closed ($n pixels differ from the tools list before it)"
  kill_program
done

stop_window_manager
unset VELTRA_STANDIN_DNC_PORT VELTRA_STANDIN_DC_PORT VELTRA_STANDIN_SEED VELTRA_STANDIN_CONFIG_ROOT VELTRA_STANDIN_STATE_FILE
