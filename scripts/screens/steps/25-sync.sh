# shellcheck shell=bash
# Channel synchronisation: a two-channel Fanuc program opened in the
# synchronised tab (its channels aligned on M950, read back through the
# clipboard and checked by their highlight pixels); two open files as the
# channels of one display (the dialog's multi-file mode); two open programs
# assembled into a new unsaved tab and saved through the picker; the
# configuration edited in its dialog on the settings page, exported to an
# exchange file and imported back from it twice (as a renamed copy, then in
# place of the stored one), and a file of another kind refused. The pickers
# are checked by their window titles and the names they propose. Then the
# tabs and the dialogs in the dark theme. Sourced by drive.sh after the
# workbench.

twin="$files/twin.nc"
printf '%%\nO1\nG0 X0\nM950\nG1 X10\n%%\n%%\nO2\nM950\nG1 Z5\n%%\n' >"$twin"
exchange="$files/twin_sync.veltraes"
rm -f "$exchange"
# Two channels in two files: M950 on row 2 of the left, row 1 of the right.
printf 'G0 X0\nM950\nG1 X10\n' >"$files/left.nc"
printf 'M950\nG1 Z5\n' >"$files/right.nc"
# Two programs to assemble, each behind its START prefix.
printf '(HEAD)\nSTART\nG0 X1\nM30\n' >"$files/prog.nc"
printf 'START\nG1 Y2\n' >"$files/prog2.nc"
rm -f "$files/prog_group.nc"

# Two stored configurations: Fanuc channels with M900-M999 points in green,
# and channels in separate files with the same points in orange.
python3 - "$settings" <<'PY'
import json, sys
path = sys.argv[1]
s = json.load(open(path))
s["sync"] = {"lastUsedId": None, "syncConfigs": [{
    "id": "0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b", "name": "Twin", "splitMode": "\\@fanuc", "splitValue": "",
    "points": [{"syncMode": "\\@mcode", "syncValue": "900-999", "additional": False, "color": "green"}]},
    {"id": "5d2c8e10-3b4a-4f6e-8c7d-9e0f1a2b3c4d", "name": "Files", "splitMode": "\\@none", "splitValue": "",
    "points": [{"syncMode": "\\@mcode", "syncValue": "900-999", "additional": False, "color": "orange"}]}]}
s["theme"]["brightness"] = "light"
json.dump(s, open(path, "w"), separators=(",", ":"))
PY

# A pixel of the last screenshot as "r g b" (0-255).
pixel_at() {
  convert "$last_shot" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
# The synchronisation green (0x64107C10 over the editor's background):
# green well above red and blue.
is_green() {
  local r g b
  read -r r g b <<<"$(pixel_at "$1" "$2")"
  ((g > r + 25 && g > b + 25))
}
# The orange (0x64F7630C): red above green above blue.
is_orange() {
  local r g b
  read -r r g b <<<"$(pixel_at "$1" "$2")"
  ((r > g + 25 && g > b + 15))
}
# The configurations of settings.json as "name|splitMode|id" lines.
stored_configs() {
  python3 -c '
import json, sys
for c in json.load(open(sys.argv[1]))["sync"]["syncConfigs"]:
    print(c["name"] + "|" + c["splitMode"] + "|" + c["id"])
' "$settings"
}
# A file picker of that title is shown; its file-name field proposes $2
# (read through the clipboard; an empty $2 is not checked). Then the path
# $3 is typed in its place and confirmed.
use_picker() {
  local name="$1" proposed="$2" path="$3"
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^$name\$' >/dev/null 2>&1" ||
    fail "no '$name' picker within 10 s"
  sleep 0.5
  shoot "sync-picker-$(tr 'A-Z ' 'a-z-' <<<"$name")"
  if [[ -n "$proposed" ]]; then
    xdotool key ctrl+a && sleep 0.2
    local got
    got="$(copied)"
    [[ "$got" == "$proposed" ]] || fail "the '$name' picker proposes '$got', expected '$proposed'"
    ok "the '$name' picker is shown (xdotool search) and proposes '$proposed' (clipboard)"
  else
    ok "the '$name' picker is shown (xdotool search)"
  fi
  xdotool key ctrl+a && sleep 0.2
  xdotool type --delay 30 "$path" || fail "xdotool type"
  key Return
}
# The settings screen's synchronisation page and its "more" menu.
open_sync_page() {
  click 840 20
  expect_title "Settings - Veltra Edit"
  sleep 1
  click 95 333  # the Synchronization page
  sleep 1
}
more_entry() {
  click 1019 214
  sleep 0.5
  click 931 "$1"
  sleep 1
}
more_import=252
more_export=284

# The synchronisation dialog's "Select" and the first channel pane.
select_button=(661 490)
left_pane=(300 400)

open_sync_tab() {
  focus_editor
  key ctrl+h
  sleep 1
  shoot "sync-dialog-$1"
  click "${select_button[@]}"
  wait_for 10 title_is "Synchronization - Veltra Edit" || fail "no synchronised tab (title '$(title)')"
  sleep 1
}

# The dialog in multi-file mode: "Files" chosen (it splits nothing, so the
# box is ticked and locked), channel 1 the active tab, channel 2 right.nc.
config_choice=(644 388)
files_channel2=(606 435)
files_select=(661 547)
open_files_display() {
  click 120 168  # left.nc
  expect_title "left.nc - Veltra Edit"
  focus_editor
  key ctrl+h
  sleep 1
  pick_combo "${config_choice[@]}" Down
  sleep 0.5
  shoot "sync-files-dialog-$1"
  pick_combo "${files_channel2[@]}" Down Down
  shoot "sync-files-dialog-chosen-$1"
  click "${files_select[@]}"
  wait_for 10 title_is "Synchronization - Veltra Edit" || fail "no synchronised tab (title '$(title)')"
  sleep 1
  shoot "sync-files-tab-$1"
}

# The assembly dialog's second channel and its main button.
assemble_channel2=(606 411)
assemble_button=(661 543)
# The configuration dialog of "Twin": its name field, the add-rule button,
# and once a second rule is added, that rule's value and Additional box and
# the Save button.
config_name_y=280
config_add_y=399
rule2_value=(638 542)
rule2_additional=(369 575)
config_save_y=692
# The export dialog with two stored configurations.
export_first=(368 392)
export_host=(359 457)
export_button_y=526
# The import dialog of one configuration: its row, the row's action choice
# and the Import button (lower once the replace warning shows).
import_row=(377 410)
import_action=(700 410)
import_button_y=508
import_replace_button_y=527

begin "sync: a two-channel program in the synchronised tab"
start_program "$twin"
expect_title "twin.nc - Veltra Edit" 20
open_sync_tab light
shoot sync-tab-light
ok "the synchronised tab is open (window title Synchronization)"
grep -q '"lastUsedId":"0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b"' "$settings" ||
  fail "the confirmed configuration is not remembered in settings.json"
ok "settings.json remembers the confirmed configuration as lastUsedId"
click "${left_pane[@]}"
left="$(editor_text)"
[[ "$(printf '%s' "$left" | sed '/^$/d')" == "$(printf '%%\nO1\nG0 X0\nM950\nG1 X10\n%%')" ]] ||
  fail "the first channel reads: $left"
ok "the first channel read back through the clipboard: %, O1, G0 X0, M950, G1 X10, %"
shoot sync-channels-light
# M950 stands on row 4 in both panes (channel 2 waits one row on a filler
# line): both rows carry the synchronisation green, the row above none.
for at in "300 366" "800 366"; do
  is_green $at || fail "no synchronisation green at $at ($(pixel_at $at))"
done
! is_green 300 338 || fail "row 3 of channel 1 is green"
ok "row 4 of both channels is green (pixels $(pixel_at 300 366), $(pixel_at 800 366)); row 3 is not"
kill_program

begin "sync: two open files as the channels of one display"
start_program "$files/left.nc" "$files/right.nc"
expect_title "right.nc - Veltra Edit" 20
open_files_display light
grep -q '"lastUsedId":"5d2c8e10-3b4a-4f6e-8c7d-9e0f1a2b3c4d"' "$settings" ||
  fail "settings.json does not remember 'Files' as lastUsedId"
ok "the display of left.nc and right.nc is open; settings.json remembers 'Files'"
# M950 on row 2 of both panes (right.nc waits on a filler line), in orange.
for at in "300 294" "800 294"; do
  is_orange $at || fail "no orange at $at ($(pixel_at $at))"
done
! is_orange 800 266 || fail "row 1 of right.nc is orange"
ok "row 2 of both files is orange (pixels $(pixel_at 300 294), $(pixel_at 800 294)); row 1 is not"
click 270 168  # right.nc, the display hidden
expect_title "right.nc - Veltra Edit"
focus_editor
expect_text "$(printf 'M950\nG1 Z5\n')" "right.nc without the filler line once the display is hidden"
kill_program

begin "sync: two open programs assembled into a new tab"
start_program "$files/prog.nc" "$files/prog2.nc"
expect_title "prog2.nc - Veltra Edit" 20
click 120 168  # prog.nc: channel 1
expect_title "prog.nc - Veltra Edit"
click 278 16   # NC Code
click 782 90   # Assemble channels
sleep 1
shoot sync-assemble-dialog-light
pick_combo "${assemble_channel2[@]}" Down Down
shoot sync-assemble-chosen-light
click "${assemble_button[@]}"
wait_for 10 title_is "prog_group.nc - Veltra Edit" || fail "no tab prog_group.nc (title '$(title)')"
ok "window title (xdotool getwindowname) is 'prog_group.nc - Veltra Edit'"
focus_editor
expect_text "$(printf 'G0 X1\nM30\n\nG1 Y2\n')" "both programs without their START prefixes"
shoot sync-assembled-light
key ctrl+s  # the new tab has no path: saving asks for one
use_picker "Save As" "" "$files/prog_group.nc"
wait_for 10 test -s "$files/prog_group.nc" || fail "prog_group.nc was not written"
[[ "$(text_of "$files/prog_group.nc")" == "$(printf 'G0 X1\nM30\n\nG1 Y2\n')" ]] ||
  fail "prog_group.nc holds: $(cat "$files/prog_group.nc")"
ok "prog_group.nc written with the assembled text (file on disk)"
kill_program

begin "sync: the settings page"
start_program
open_sync_page
shoot sync-settings-light
ok "the Synchronization page lists the stored configurations (screenshot)"

begin "sync: the configuration edited in its dialog"
click 972 258  # edit "Twin"
sleep 1
shoot sync-config-dialog-light
click 555 "$config_name_y"  # the name field
key ctrl+a
type_text "Twin turret"
click 745 "$config_add_y"  # a second rule
sleep 1
shoot sync-config-two-rules-light
click "${rule2_value[@]}"
type_text "100-199"
click "${rule2_additional[@]}"
shoot sync-config-rules-light
click 660 "$config_save_y"
wait_for 10 settings_has '"name":"Twin turret"' || fail "settings.json does not hold the new name"
python3 -c '
import json, sys
c = json.load(open(sys.argv[1]))["sync"]["syncConfigs"][0]
assert c["id"] == "0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b" and c["name"] == "Twin turret", c
p = c["points"]
assert [(x["syncValue"], x["additional"]) for x in p] == [("900-999", False), ("100-199", True)], p
' "$settings" || fail "settings.json sync section: $(stored_configs)"
ok "settings.json: 'Twin turret' under its id, with a second rule 100-199 marked additional"
shoot sync-renamed-light

begin "sync: export to an exchange file"
more_entry $more_export
click "${export_first[@]}"  # "Twin turret"
click "${export_host[@]}"   # "Identify host name" off
shoot sync-export-dialog-light
click 660 "$export_button_y"
use_picker "Save As" "synchronisations_veltraedit.veltraes" "$exchange"
wait_for 10 test -s "$exchange" || fail "the exchange file was not written"
python3 -c '
import json, sys
f = json.load(open(sys.argv[1]))
assert list(f) == ["key", "version", "data"] and f["key"] == "settings:sync" and f["version"] == 1, f
d = f["data"]
assert d["exportSource"] is None and d["exportDate"], d
assert [c["name"] for c in d["syncConfigs"]] == ["Twin turret"], d
c = d["syncConfigs"][0]
assert c["id"] == "0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b" and c["splitMode"] == "\\@fanuc", c
assert [p["syncValue"] for p in c["points"]] == ["900-999", "100-199"], c
' "$exchange" || fail "the exchange file holds: $(cat "$exchange")"
ok "$(basename "$exchange") on disk: key settings:sync, version 1, no host, only 'Twin turret' with its id and rules"

twin_id=0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b
begin "sync: import the exchange file back as a renamed copy"
more_entry $more_import
use_picker "Open" "" "$exchange"
sleep 1.5
shoot sync-import-dialog-light
click "${import_row[@]}"  # "Twin turret": the stored one of that name makes it start unselected
sleep 0.5
shoot sync-import-rename-light
click 660 "$import_button_y"
wait_for 10 settings_has '"name":"Twin turret (1)"' || fail "settings.json has no imported 'Twin turret (1)'"
got="$(stored_configs)"
[[ "$(cut -d'|' -f1 <<<"$got" | paste -sd,)" == "Twin turret,Files,Twin turret (1)" ]] || fail "stored: $got"
[[ "$(sed -n 1p <<<"$got" | cut -d'|' -f3)" == "$twin_id" && "$(sed -n 3p <<<"$got" | cut -d'|' -f3)" != "$twin_id" ]] ||
  fail "ids: $got"
ok "settings.json: 'Twin turret' kept, the import appended as 'Twin turret (1)' with a new id"
shoot sync-imported-light

begin "sync: import it again in place of the stored one"
# The same file, now with Mitsubishi channels.
sed -i 's/@fanuc/@mitsubishi/' "$exchange"
grep -q '@mitsubishi' "$exchange" || fail "the exchange file was not changed"
more_entry $more_import
use_picker "Open" "" "$exchange"
sleep 1.5
click "${import_row[@]}"
sleep 0.5
pick_combo "${import_action[@]}" Down  # Rename -> Replace
shoot sync-import-replace-light
click 660 "$import_replace_button_y"
wait_for 10 settings_has 'mitsubishi' || fail "settings.json holds no Mitsubishi configuration"
got="$(stored_configs)"
[[ "$(sed -n 1p <<<"$got")" == "Twin turret|\\@mitsubishi|$twin_id" ]] || fail "stored: $got"
[[ "$(wc -l <<<"$got")" == 3 ]] || fail "stored: $got"
ok "settings.json: the file's configuration replaced 'Twin turret' in its place and under its id; still 3 configurations"

begin "sync: a file of another kind is refused and changes nothing"
printf '{"key":"settings:macros","version":1,"data":{"exportDate":"2026-01-01T00:00:00.000","syncConfigs":[]}}' \
  >"$files/other.veltraes"
cp "$settings" "$work/settings.before"
more_entry $more_import
use_picker "Open" "" "$files/other.veltraes"
sleep 1.5
shoot sync-import-refused-light
# The error dialog's "Ok" (the accent blue) stands where the page is white.
read -r r g b <<<"$(pixel_at 841 500)"
((b > r + 60 && b > 110)) || fail "no error dialog: the pixel at 841,500 is $r $g $b"
key Escape
sleep 1
cmp -s "$settings" "$work/settings.before" || fail "settings.json changed"
ok "the error dialog 'Settings import failed' is shown (its Ok button at 841,500: $r $g $b); settings.json unchanged (cmp)"
kill_program

begin "sync: the tabs and the dialogs in the dark theme"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
# Back to Fanuc channels for the single-file display.
python3 -c '
import json, sys
s = json.load(open(sys.argv[1]))
s["sync"]["syncConfigs"][0]["splitMode"] = "\\@fanuc"
s["sync"]["lastUsedId"] = s["sync"]["syncConfigs"][0]["id"]
json.dump(s, open(sys.argv[1], "w"), separators=(",", ":"))
' "$settings"
start_program "$twin"
expect_title "twin.nc - Veltra Edit" 20
open_sync_tab dark
shoot sync-tab-dark
mean="$(convert "$last_shot" -crop 1000x400+0+280 -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the synchronised tab is not dark (mean grey $mean)"
is_green 300 366 || fail "no synchronisation green on row 4 in the dark theme ($(pixel_at 300 366))"
ok "the tab is dark (mean grey $mean) and row 4 carries the green ($(pixel_at 300 366))"
open_sync_page
click 972 258
sleep 1
shoot sync-config-dialog-dark
kill_program
start_program "$files/left.nc" "$files/right.nc"
expect_title "right.nc - Veltra Edit" 20
open_files_display dark
is_orange 800 294 || fail "no orange on row 2 of right.nc in the dark theme ($(pixel_at 800 294))"
ok "the display of two files in the dark theme, row 2 orange ($(pixel_at 800 294))"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
