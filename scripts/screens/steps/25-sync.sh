# shellcheck shell=bash
# Channel synchronisation: a two-channel Fanuc program opened in the
# synchronised tab (its channels aligned on M950, read back through the
# clipboard and checked by their highlight pixels), the configuration edited
# in its dialog on the settings page, exported to an exchange file and
# imported back from it (both files checked on disk). Then the tab, the page
# and the dialog in the dark theme. Sourced by drive.sh after the workbench.

twin="$files/twin.nc"
printf '%%\nO1\nG0 X0\nM950\nG1 X10\n%%\n%%\nO2\nM950\nG1 Z5\n%%\n' >"$twin"
exchange="$files/twin_sync.veltraes"
rm -f "$exchange"

# One stored configuration: Fanuc channels, M900-M999 points in green.
python3 - "$settings" <<'PY'
import json, sys
path = sys.argv[1]
s = json.load(open(path))
s["sync"] = {"lastUsedId": None, "syncConfigs": [{
    "id": "0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b", "name": "Twin", "splitMode": "\\@fanuc", "splitValue": "",
    "points": [{"syncMode": "\\@mcode", "syncValue": "900-999", "additional": False, "color": "green"}]}]}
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

begin "sync: the settings page"
click 840 20
expect_title "Settings - Veltra Edit"
sleep 1
click 95 333  # the Synchronization page
sleep 1
shoot sync-settings-light
ok "the Synchronization page lists the stored configuration (screenshot)"

begin "sync: the configuration renamed in its dialog"
click 972 258  # edit "Twin"
sleep 1
shoot sync-config-dialog-light
click 555 280  # the name field
key ctrl+a
type_text "Twin turret"
click 660 619  # Save
wait_for 10 settings_has '"name":"Twin turret"' || fail "settings.json does not hold the new name"
grep -q '"id":"0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b","name":"Twin turret"' "$settings" ||
  fail "the renamed configuration lost its id"
ok "settings.json holds the renamed configuration under its id"
shoot sync-renamed-light

begin "sync: export to an exchange file"
click 1019 214  # the page's more menu
sleep 0.5
click 931 284  # Export
sleep 1
click 368 406  # "Twin turret"
click 359 443  # "Identify host name" off
shoot sync-export-dialog-light
click 660 512  # Export
sleep 2
shoot sync-export-picker
xdotool type --delay 30 "$exchange" || fail "xdotool type"
key Return
wait_for 10 test -s "$exchange" || fail "the exchange file was not written"
python3 - "$exchange" <<'PY' || fail "the exchange file holds: $(cat "$exchange")"
import json, sys
f = json.load(open(sys.argv[1]))
assert f["key"] == "settings:sync" and f["version"] == 1, f
d = f["data"]
assert d["exportSource"] is None, d
assert [c["name"] for c in d["syncConfigs"]] == ["Twin turret"], d
assert d["syncConfigs"][0]["splitMode"] == "\\@fanuc", d
PY
ok "$(basename "$exchange") on disk: key settings:sync, version 1, no host, the one configuration"

begin "sync: import the exchange file back"
click 1019 214  # the page's more menu
sleep 0.5
click 931 252  # Import
sleep 2
shoot sync-import-picker
xdotool type --delay 30 "$exchange" || fail "xdotool type"
key Return
sleep 1.5
shoot sync-import-dialog-light
click 377 410  # "Twin turret": the stored one of that name makes it start unselected
sleep 0.5
shoot sync-import-rename-light
click 660 508  # Import
wait_for 10 settings_has '"name":"Twin turret (1)"' || fail "settings.json has no imported 'Twin turret (1)'"
python3 - "$settings" <<'PY' || fail "settings.json sync section: $(grep -o '"sync":{[^]]*' "$settings")"
import json, sys
c = json.load(open(sys.argv[1]))["sync"]["syncConfigs"]
assert [x["name"] for x in c] == ["Twin turret", "Twin turret (1)"], c
assert c[0]["id"] == "0f4b5a3e-6d7c-4e21-9a8b-1c2d3e4f5a6b" and c[1]["id"] != c[0]["id"], c
PY
ok "settings.json: the stored 'Twin turret' kept, the import added as 'Twin turret (1)' with a new id"
shoot sync-imported-light
kill_program

begin "sync: the synchronised tab and the settings page in the dark theme"
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"dark"/' "$settings"
start_program "$twin"
expect_title "twin.nc - Veltra Edit" 20
open_sync_tab dark
shoot sync-tab-dark
mean="$(convert "$last_shot" -crop 1000x400+0+280 -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the synchronised tab is not dark (mean grey $mean)"
is_green 300 366 || fail "no synchronisation green on row 4 in the dark theme ($(pixel_at 300 366))"
ok "the tab is dark (mean grey $mean) and row 4 carries the green ($(pixel_at 300 366))"
click 840 20
expect_title "Settings - Veltra Edit"
click 95 333
sleep 1
click 972 258
sleep 1
shoot sync-config-dialog-dark
kill_program
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"light"/' "$settings"
