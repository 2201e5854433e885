# shellcheck shell=bash
# NC export and import: an export machine configured in its dialog on the
# "Export NC" settings page (UTF-8, CR line ends, machine formatting without
# empty lines, extension H), the open program exported for it and the bytes
# written checked with cmp, the file imported back into a tab of its own;
# the page and the dialogs in light and dark. Sourced by drive.sh.

# The program as a CRLF file in the system code page: a block before START,
# an editor comment, an empty line and an Ø (byte d8).
printf '%%\r\nSTART\r\nO1000 (PLATE \xd88)\r\nN10 G0 X10. Y0 '"'"'rapid\r\n(ROUGH)\r\n\r\nN20 G1 Z-0.5 F200\r\nM30\r\n' >"$files/export.anc"
# What the machine must get: from the line after START, the editor comment
# gone, formatted, no empty lines, CR between lines, the Ø in UTF-8.
printf 'O1000 (PLATE \xc3\x988)\rN10G0X10.Y0 \r(ROUGH)\rN20G1Z-0.5F200\rM30' >"$work/export.expected"
mkdir -p "$files/machine"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
# The machine's files are UTF-8: the editor reads them so.
sed -i -E 's/"favUtf8":false/"favUtf8":true/' "$settings"

export_tools() { click 345 16; click "$1" 88; sleep 1; }  # Tools, then Import (239) or Export (329), after the Direct communication group

# A program of some 57 MiB (the editor opens up to 64 MiB), long enough to export that the progress dialog
# shows (after 300 ms); made when needed and removed after its export.
make_big_program() {
  python3 -c 'import sys
with open(sys.argv[1], "w", newline="") as f:
    f.write("O2000 (BIG)\r\n")
    for n in range(1, 1400000):
        f.write("N%d G1 X%d.125 Y-%d.5 Z-1.25 F1200\r\n" % (n, n % 500, n % 300))
    f.write("M30\r\n")' "$files/big.anc"
}

# Exports the open program to PATH through the dialog and the save picker.
export_to() {
  export_tools 329
  sleep 1
  click 660 493  # Export
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^Save As$' >/dev/null 2>&1" || fail "no 'Save As' picker within 10 s"
  xdotool type --delay 30 "$1" || fail "xdotool type"
  key Return
}

# The save picker's question before it replaces export.H: "No" leaves the
# old file, "Yes" lets the export replace it; THEME names the shots.
replace_confirmation() {
  printf 'old program' >"$files/machine/export.H"
  export_to "$files/machine/export.H"
  # The question is a window of its own, titled like the picker.
  wait_for 10 bash -c "(( \$(xdotool search --onlyvisible --name '^Save As$' 2>/dev/null | wc -l) >= 2 ))" ||
    fail "the picker did not ask before replacing export.H"
  sleep 1.5  # drawn
  shoot "export-replace-confirmation-$1"
  key alt+n
  sleep 0.6
  key Escape
  sleep 1
  [[ "$(cat "$files/machine/export.H")" == "old program" ]] || fail "export.H changed after No and a cancelled picker"
  ok "No, then Cancel in the picker: export.H still holds the old program"
  export_to "$files/machine/export.H"
  wait_for 10 bash -c "(( \$(xdotool search --onlyvisible --name '^Save As$' 2>/dev/null | wc -l) >= 2 ))" ||
    fail "the picker did not ask the second time"
  sleep 0.5
  key alt+y
  wait_for 10 cmp -s "$files/machine/export.H" "$work/export.expected" || fail "export.H was not replaced by the conversion after Yes"
  ok "Yes: export.H replaced, equal to the expected bytes (cmp)"
}

# The progress dialog of a long export, then the file it wrote. The export
# of 1.4 M lines takes about a second and its dialog shows after 300 ms, too
# short for shoot's wait: the screen is grabbed every 0.1 s until the file is
# there, and the shot is the first grab in which the dialog's card covers
# the left of the window's middle (where neither the picker nor the program
# differ from the screen after the export).
export_progress() {
  make_big_program
  second_start "$files/big.anc"
  expect_title "big.anc - Veltra Edit" 60
  sleep 4  # the analysis of 1.4 M lines runs on after the title shows
  rm -rf "$work/frames"
  mkdir -p "$work/frames"
  export_tools 329
  sleep 1
  click 660 493  # Export
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^Save As$' >/dev/null 2>&1" || fail "no 'Save As' picker within 10 s"
  xdotool type --delay 30 "$files/machine/big.H" || fail "xdotool type"
  # Raw grabs from before the picker closes: the export takes little more
  # than a second now, and converting each grab in turn would miss it.
  (
    for ((n = 0; n < 80; n++)); do
      xwd -root -silent >"$work/frames/$(printf %02d "$n").xwd"
      [[ -s "$files/machine/big.H" ]] && break
    done
  ) &
  local grabber=$!
  key Return
  wait "$grabber"
  local i=0 g
  for g in "$work"/frames/*.xwd; do
    convert "xwd:$g" -crop 1100x800+0+0 +repage "${g%.xwd}.png"
    rm -f "$g"
    i=$((i + 1))
  done
  # Written atomically: once there, it is whole.
  wait_for 30 test -s "$files/machine/big.H" || fail "big.H was not written"
  sleep 2
  xwd -root -silent | convert xwd:- -crop 1100x800+0+0 +repage "$work/frames/after.png"
  local frame="" f
  for f in "$work"/frames/[0-9]*.png; do
    if (($(changed_pixels "$f" "$work/frames/after.png" 140 190 330 330) > 2000)); then
      frame="$f"
      break
    fi
  done
  [[ -n "$frame" ]] || fail "no grab shows the progress dialog ($i grabs)"
  shots=$((shots + 1))
  last_shot="$out/$(printf '%02d-%s.png' "$shots" "export-progress-$1")"
  cp "$frame" "$last_shot"
  log "      screenshot $last_shot"
  rm -rf "$work/frames"
  [[ "$(head -c 16 "$files/machine/big.H" | od -An -tx1)" == "$(printf 'O2000 (BIG)\rN1G1' | od -An -tx1)" ]] ||
    fail "big.H does not start with the converted program: $(head -c 20 "$files/machine/big.H" | od -An -c)"
  ok "big.H written, formatted with CR line ends"
  rm -f "$files/machine/big.H"
}

begin "configure an export machine in the machine dialog of the Export NC settings page"
start_program "$files/export.anc"
expect_title "export.anc - Veltra Edit"
click 840 20
expect_title "Settings - Veltra Edit"
click 76 413  # Export NC, after Direct Comm
sleep 1
shoot export-settings-empty-light
click 1018 214  # add
sleep 1
shoot machine-dialog-new-light
click 620 194  # the name box
type_text "Mazak"
key Tab; key Tab; key Tab  # Browse, the extension type, the extension box
type_text "H"
key Tab; key Down              # Encoding: System -> UTF-8
key Tab; key Down; key Down; key Down  # End of line: Do not change -> CR
key Tab; key space             # Format at exportation
key Tab; key Tab; key space    # Remove empty lines
sleep 0.5
shoot machine-dialog-filled-light
click 661 700  # Save
wait_for 10 settings_has '"name":"Mazak"' || fail "the machine is not in settings.json"
for fact in '"extension":"H"' '"eol":"CR"' '"encoding":"utf-8"' '"exportFormat":true' '"exportRemoveEmptyLine":true' '"exportRemoveComments":false'; do
  settings_has "$fact" || fail "settings.json lacks $fact"
done
ok "settings.json holds the machine Mazak: extension H, eol CR, encoding utf-8, formatting without empty lines"
shoot export-settings-light

begin "export the open program for the machine; the file's bytes are the machine's conversion"
click 120 168  # export.anc
expect_title "export.anc - Veltra Edit"
export_tools 329
shoot export-dialog-light
click 660 493  # Export
wait_for 10 bash -c "xdotool search --onlyvisible --name '^Save As$' >/dev/null 2>&1" || fail "no 'Save As' picker within 10 s"
ok "the save picker is shown"
shoot export-picker
xdotool type --delay 30 "$files/machine/export.H" || fail "xdotool type"
key Return
wait_for 10 test -s "$files/machine/export.H" || fail "export.H was not written"
sleep 0.5
cmp "$files/machine/export.H" "$work/export.expected" || fail "export.H differs from the expected conversion (od -c: $(od -c "$files/machine/export.H" | head -3))"
ok "export.H equals the expected bytes (cmp): UTF-8 Ø, CR line ends, START block and editor comment gone, formatted"
settings_has '"lastUsedId":"' || fail "lastUsedId was not stored"
ok "settings.json: lastUsedId names the machine"
expect_title "export.anc - Veltra Edit"
shoot exported-light

begin "export again: the save picker asks before it replaces the file"
replace_confirmation light
expect_title "export.anc - Veltra Edit"

begin "a long export shows its progress"
export_progress light

begin "import the exported file back into a tab of its own"
export_tools 239
shoot import-dialog-light
click 660 493  # Import
wait_for 10 bash -c "xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1" || fail "no 'Open' picker within 10 s"
xdotool type --delay 30 "$files/machine/export.H" || fail "xdotool type"
key Return
expect_title "export - Veltra Edit" 15
focus_editor
expect_text $'O1000 (PLATE \u00d88)\nN10G0X10.Y0 \n(ROUGH)\nN20G1Z-0.5F200\nM30' "the imported program"
grep -q "machine/export.H" "$app_folder/recent.json" && fail "the imported file went into the recent files"
ok "the import is not among the recent files (recent.json)"
shoot imported-light
kill_program
rm -f "$files/big.anc"

begin "the Export NC page and the dialogs in the dark theme"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program "$files/export.anc"
expect_title "export.anc - Veltra Edit"
export_tools 329
shoot export-dialog-dark
click 450 493  # Cancel
sleep 0.8
export_tools 239
shoot import-dialog-dark
click 450 493
sleep 0.8
replace_confirmation dark
export_progress dark
click 840 20
expect_title "Settings - Veltra Edit"
click 76 413  # Export NC
sleep 1
shoot export-settings-dark
click 1018 214
sleep 1
shoot machine-dialog-new-dark
click 437 700  # Cancel
sleep 0.8
settings_has '"brightness":"dark"' || fail "not dark"
# Counted in the export section alone: the serial steps store machines too.
n="$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["exportNC"]["machines"]))' "$settings")"
((n == 1)) || fail "$n export machines in settings.json after a cancelled add"
ok "a cancelled add stores nothing (one machine in settings.json)"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
rm -f "$files/big.anc"
