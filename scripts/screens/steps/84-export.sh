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
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"light"/' "$settings"
# The machine's files are UTF-8: the editor reads them so.
sed -i -E 's/"favUtf8":false/"favUtf8":true/' "$settings"

export_tools() { click 345 16; click "$1" 88; sleep 1; }  # Tools, then Import (239) or Export (329), after the Direct communication group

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

begin "the Export NC page and the dialogs in the dark theme"
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"dark"/' "$settings"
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
n="$(grep -o '"name":"' "$settings" | wc -l)"
((n == 1)) || fail "$n machines in settings.json after a cancelled add"
ok "a cancelled add stores nothing (one machine in settings.json)"
kill_program
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"light"/' "$settings"
