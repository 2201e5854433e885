# shellcheck shell=bash
# What a new user meets first: two views of one document that both follow
# the typing, a live theme switch that reaches every widget (the status bar's
# texts), the focus back in the editor after Escape on the find bar, and the
# keyboard focus ring on the settings page, and a whole-number setting
# typed as 12.5 and 12,5 under the program's fr_CH number format. Sourced
# by drive.sh.

# The text of the focused line box, read back through the clipboard.
editor_text_of_box() {
  xdotool key ctrl+a && sleep 0.2 || fail "xdotool select all"
  copied
}

# The mean brightness (0..1) of a rectangle (w h x y) of a screenshot.
_ux_mean() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -colorspace Gray -format '%[fx:mean]' info:
}

ux_file="$files/ux.nc"
printf 'O3000 (VIEWS)\nN10 G90 G54\nN20 T1 M6\nN30 S2000 M3\nN40 G0 X0 Y0\nM30\n' >"$ux_file"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

begin "two views of one document: typing in one repaints the other at once"
start_program "$ux_file"
expect_title "ux.nc - Veltra Edit" 20
focus_editor
key ctrl+alt+Right
expect_title "ux.nc - Veltra Edit"
focus_editor  # the right group's view
key ctrl+End
shoot ux-two-views-before
before="$last_shot"
type_text "N50"
shoot ux-two-views-typed
# The left view (x < 540) was not clicked since: its rows must show the text.
changed="$(changed_pixels "$before" "$last_shot" 520 560 10 200)"
((changed > 20)) || fail "the left view did not repaint after typing in the right one ($changed pixels changed)"
ok "$changed pixels of the left view changed while typing in the right one (compare)"
expect_text "$(printf 'O3000 (VIEWS)\nN10 G90 G54\nN20 T1 M6\nN30 S2000 M3\nN40 G0 X0 Y0\nM30\nN50')" "both views edit one document"

begin "Escape on the find bar gives the focus back to the editor"
key ctrl+f
sleep 0.5
type_text "G0"
shoot ux-find-bar
key Escape
sleep 0.3
# No click: the keys must reach the editor at once (Ctrl+End would go
# nowhere either without the focus).
key ctrl+End
type_text "Q"
expect_text "$(printf 'O3000 (VIEWS)\nN10 G90 G54\nN20 T1 M6\nN30 S2000 M3\nN40 G0 X0 Y0\nM30\nN50Q')" "typed after Escape without a click"
key ctrl+f
sleep 0.5
shoot ux-find-bar-again
changed="$(changed_pixels "$before" "$last_shot" 1100 60 0 190)"
((changed > 50)) || fail "Ctrl+F after Escape did not open the find bar ($changed pixels)"
ok "Ctrl+F after Escape opened the find bar again ($changed pixels over the editor's top)"
key Escape
key ctrl+s
wait_for 10 bash -c "[[ \"\$(tail -c 4 '$ux_file')\" == N50Q ]]" || fail "ux.nc on disk does not end with 'N50Q'"
ok "ux.nc saved with the typed text (file on disk)"

begin "a live switch to the dark theme reaches the status bar's texts"
click 840 20
expect_title "Settings - Veltra Edit"
pick_combo 990 391 Down
wait_for 5 settings_has '"brightness":"dark"' || fail "dark theme not stored"
ok "settings.json: brightness dark"
click 120 168
expect_title "ux.nc - Veltra Edit"
focus_editor
key ctrl+Home
shoot ux-status-live-dark
live="$last_shot"
kill_program
start_program "$ux_file"
expect_title "ux.nc - Veltra Edit" 20
sleep 1
focus_editor
key ctrl+Home
shoot ux-status-restarted-dark
# The cells right of the position (encoding, line end, file type): the same
# pixels after the live switch as after a restart in the dark theme.
changed="$(changed_pixels "$live" "$last_shot" 320 24 780 774)"
((changed < 30)) || fail "the status bar differs from a restart's after the live switch ($changed pixels)"
bright="$(_ux_mean "$live" 320 24 780 774)"
ok "status bar after the live switch equals the restarted one ($changed pixels differ, mean grey $bright)"

begin "Tab on the settings page shows the focus ring"
click 840 20
expect_title "Settings - Veltra Edit"
shoot ux-settings-no-focus
before="$last_shot"
ring_seen=0
for i in 1 2 3 4 5 6 7 8; do
  xdotool key Tab
  sleep 0.3
  shoot "ux-settings-tab-$i"
  changed="$(changed_pixels "$before" "$last_shot" 1100 560 0 200)"
  ((changed > 40)) && ring_seen=$((ring_seen + 1))
done
((ring_seen >= 6)) || fail "only $ring_seen of 8 Tab presses changed the settings page"
ok "$ring_seen of 8 Tab presses showed a focus ring on the settings page (compare)"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# Pixels of a rectangle (w h x y) of a screenshot that are clearly red.
_ux_red() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -fx 'r - max(g, b) > 0.3 ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
}

begin "Font size typed as 12.5 and 12,5 (fr_CH): kept as typed, shown as an error, nothing stored; 12 is stored"
sed -i -E 's/"fontSize":[0-9]+/"fontSize":14/' "$settings"
start_program "$ux_file"
expect_title "ux.nc - Veltra Edit" 20
click 840 20
expect_title "Settings - Veltra Edit"
click 63 253  # Editor
sleep 0.5
shoot ux-font-size-before
clean_shot="$last_shot"
for typed in 12.5 12,5; do
  click 928 278
  key ctrl+a
  type_text "$typed"
  key Return
  sleep 0.5
  shoot "ux-font-size-$typed"
  got="$(editor_text_of_box)"
  [[ "$got" == "$typed" ]] || fail "the box shows '$got' after typing $typed"
  ok "the box keeps $typed as typed (copied from it)"
  settings_has '"fontSize":14' || fail "typing $typed stored $(grep -o '"fontSize":[0-9]*' "$settings")"
  ok "settings.json keeps fontSize 14"
  red="$(_ux_red "$last_shot" 170 64 855 250)"
  ((red > 150)) || fail "the box is not framed in red after $typed ($red red pixels)"
  changed="$(changed_pixels "$clean_shot" "$last_shot" 400 22 250 290)"
  ((changed > 100)) || fail "no reason shows under the title after $typed ($changed pixels changed)"
  ok "the box is framed in red ($red red pixels) and the reason shows under its title ($changed pixels)"
done
click 928 278
key ctrl+a
type_text 12
key Return
wait_for 5 settings_has '"fontSize":12' || fail "12 was not stored ($(grep -o '"fontSize":[0-9]*' "$settings"))"
ok "12 stored: settings.json fontSize 12"
shoot ux-font-size-12
kill_program
sed -i -E 's/"fontSize":[0-9]+/"fontSize":14/' "$settings"
