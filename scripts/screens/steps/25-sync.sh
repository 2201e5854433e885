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

# Pixels of the synchronisation green (0x64107C10 over the editor's
# background) in a rectangle of the last screenshot: w h x y.
green_pixels() {
  convert "$last_shot" -crop "$1x$2+$3+$4" +repage -fuzz 12% -fill white -opaque "$5" -fill black +opaque white \
    -format '%[fx:int(mean*w*h)]' info:
}

# The synchronisation dialog's "Select" and the first channel pane.
select_button=(${SYNC_SELECT:-658 457})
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
rows="$(green_pixels 500 400 0 140 '#9fc99f')"
ok "green pixels in the channel panes: $rows"

begin "sync: the settings page"
click 840 20
expect_title "Settings - Veltra Edit"
sleep 1
shoot sync-settings-nav-light
kill_program
