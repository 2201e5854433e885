# shellcheck shell=bash
# Pop-ups that are windows of their own over the main window: a drop-down
# list of the settings page and the tool tip of a recent file on the home
# page, light and dark. Each must show its entries in the theme's colours,
# not a black box. Sourced by drive.sh.
#
# The screen is read here with one plain XGetImage of the root window
# (ImageMagick's import), which is what the display shows. xwd -root,
# which `shoot` uses, puts the screen together window by window when
# windows of more than one colormap show (the root's and the program's,
# whenever the window does not cover the whole screen); the server blanks
# the part of a window that another covers, and xwd lays the main window's
# blank part over the pop-up: its shots show every pop-up window over the
# main window as a black box that is not on the screen. The first check
# keeps such an xwd shot next to the true one.

popups_file="$files/popups.nc"
printf 'O4000 (POPUPS)\nN10 G90 G54\nM30\n' >"$popups_file"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# W H X Y of the topmost window when it is not the main window (the open
# pop-up); fails when none is open.
_popups_geometry() {
  # The topmost viewable top-level window, when it is not the main one:
  # unmapped ones (the client leader Qt makes with the first icon) are
  # passed over.
  local main id
  main="$(printf '0x%x' "$win")"
  for id in $(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
    [[ "$id" == "$main" ]] && return 1
    xwininfo -id "$id" | awk '
      /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
      /Width:/ { w = $NF } /Height:/ { h = $NF }
      END { print w, h, x, y }'
    return 0
  done
  return 1
}
_popups_open() { _popups_geometry >/dev/null; }

_popups_screen() { import -silent -window root "$1" || fail "import -window root"; }

# A screenshot of the window's area read as the display shows it.
_popups_shoot() {
  shots=$((shots + 1))
  last_shot="$out/$(printf '%02d-%s.png' "$shots" "$1")"
  running || fail "the program ended"
  _popups_screen png:- | convert - -crop 1100x800+0+0 +repage "$last_shot" || fail "import/convert"
  log "      screenshot $last_shot"
}

# $1 what, $2 shot name, $3 light|dark: the open pop-up holds more than a
# few colours (text on its background, not one flat fill) and is as bright
# as its theme asks.
_popups_check() {
  local geometry w h x y
  wait_for 5 _popups_open || fail "no $1 opened"
  sleep 0.5  # its first paint
  geometry="$(_popups_geometry)" || fail "the $1 closed"
  read -r w h x y <<<"$geometry"
  _popups_shoot "$2"
  local colours mean
  colours="$(convert "$last_shot" -crop "${w}x${h}+${x}+${y}" +repage -format '%k' info:)"
  mean="$(convert "$last_shot" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -format '%[fx:mean]' info:)"
  ((colours >= 8)) || fail "the $1 (${w}x${h}+${x}+${y}) shows $colours colour(s): a flat box, not its entries"
  if [[ "$3" == light ]]; then
    awk -v m="$mean" 'BEGIN { exit !(m > 0.6) }' || fail "the $1 is not light (mean grey $mean)"
  else
    awk -v m="$mean" 'BEGIN { exit !(m > 0.03 && m < 0.45) }' || fail "the $1 is not dark (mean grey $mean)"
  fi
  ok "the $1 (${w}x${h}+${x}+${y}) shows $colours colours, mean grey $mean ($3), read with one XGetImage of the root"
}

_popups_tool_tip() {
  click 22 168
  expect_title "Veltra Edit"
  # The recent entry of popups.nc; a small move makes the tip come.
  xdotool mousemove 300 367 sleep 0.3 mousemove 303 367 || fail "xdotool mousemove"
}

begin "a settings drop-down shows its entries (light)"
start_program "$popups_file"
expect_title "popups.nc - Veltra Edit" 20
click 840 20
expect_title "Settings - Veltra Edit"
click 990 391  # Theme (mode)
_popups_check "theme drop-down" popups-combo-light light
true_shot="$last_shot"
shots=$((shots + 1))
xwd_shot="$out/$(printf '%02d-popups-combo-light-xwd.png' "$shots")"
xwd -root -silent | convert xwd:- -crop 1100x800+0+0 +repage "$xwd_shot" || fail "xwd/convert"
log "      screenshot $xwd_shot (the same screen through xwd -root)"
read -r w h x y <<<"$(_popups_geometry)"
xwd_colours="$(convert "$xwd_shot" -crop "${w}x${h}+${x}+${y}" +repage -format '%k' info:)"
ok "xwd -root gives the same drop-down $xwd_colours colour(s), the plain read $(convert "$true_shot" -crop "${w}x${h}+${x}+${y}" +repage -format '%k' info:)"
key Escape

begin "the tool tip of a recent file shows its path (light)"
_popups_tool_tip
_popups_check "recent-file tool tip" popups-tip-light light
xdotool mousemove 600 600

begin "a settings drop-down shows its entries (dark)"
click 840 20
expect_title "Settings - Veltra Edit"
pick_combo 990 391 Down
wait_for 5 settings_has '"brightness":"dark"' || fail "dark theme not stored"
ok "settings.json: brightness dark"
click 990 391
_popups_check "theme drop-down" popups-combo-dark dark
key Escape

begin "the tool tip of a recent file shows its path (dark)"
_popups_tool_tip
_popups_check "recent-file tool tip" popups-tip-dark dark
xdotool mousemove 600 600

# The right strip below its buttons: dark after the live switch and after
# a start in the dark theme (it was styled once, light, when built).
_popups_strip_dark() {
  local mean
  mean="$(convert "$last_shot" -crop 40x300+1058+440 +repage -colorspace Gray -format '%[fx:mean]' info:)"
  awk -v m="$mean" 'BEGIN { exit !(m < 0.3) }' || fail "the right strip is not dark $1 (mean grey $mean)"
  ok "the right strip is dark $1 (mean grey $mean below its buttons)"
}
begin "the right strip follows the dark theme, live and at start"
_popups_shoot popups-right-strip-live-dark
_popups_strip_dark "after the live switch"
kill_program
start_program "$popups_file"
expect_title "popups.nc - Veltra Edit" 20
sleep 1
_popups_shoot popups-right-strip-dark-start
_popups_strip_dark "at a start in the dark theme"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# The tab strip with more tabs than it shows: the tab made active last
# (here handed over by a second start, so that it is the last of the
# strip) is scrolled into view, and hovering its header shows its tool tip,
# the file's full path (far wider than the name the header shows).
# The active header is the strip's only run of saturated pixels along its
# underline; it is looked for in the visible part of the strip.
_popups_tabs=()
for i in $(seq -w 1 15); do
  printf 'O5%s (TAB %s)\nM30\n' "$i" "$i" >"$files/tab_$i.nc"
  _popups_tabs+=("$files/tab_$i.nc")
done
printf 'O5999 (LAST)\nM30\n' >"$files/tab_last.nc"

# The x where the active header's underline starts and ends in the last
# shot, as "x0 x1"; fails when no such run is in view.
_popups_underline_y=188
_popups_active_header() {
  local run
  run="$(convert "$last_shot" -crop "1050x1+0+$_popups_underline_y" +repage txt:- 2>/dev/null |
    awk 'NR > 1 && match($0, /srgba?\([^)]*\)/) {
        v = substr($0, RSTART, RLENGTH); gsub(/srgba?\(|\)/, "", v); split(v, c, ",")
        mx = c[1] + 0; mn = mx
        for (i = 2; i <= 3; i++) { if (c[i] + 0 > mx) mx = c[i] + 0; if (c[i] + 0 < mn) mn = c[i] + 0 }
        split($1, xy, ",")
        if (mx - mn > 60) { if (x0 == "") x0 = xy[1]; x1 = xy[1] }
      }
      END { if (x0 != "") print x0, x1 }')"
  [[ -n "$run" ]] || return 1
  echo "$run"
}

for tabs_theme in light dark; do
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$tabs_theme\"/" "$settings"
  begin "many tabs: the active one is scrolled into view and its tool tip is its path ($tabs_theme)"
  start_program "${_popups_tabs[@]}"
  wait_for 20 bash -c "xdotool getwindowname $win | grep -q '^tab_.*\.nc - Veltra Edit$'" || fail "no tab became active within 20 s"
  sleep 2  # the others finish loading
  second_start "$files/tab_last.nc"
  expect_title "tab_last.nc - Veltra Edit"
  sleep 1  # the strip's scroll animation
  _popups_shoot "popups-tabs-last-$tabs_theme"
  header="$(_popups_active_header)" || fail "the active tab's header is not in the visible part of the strip"
  read -r x0 x1 <<<"$header"
  ((x1 - x0 > 100)) || fail "only ${x0}..${x1} of the active header is in view"
  ok "the active header shows whole at x ${x0}..${x1} of the strip (its underline, measured on the shot)"
  xm=$(((x0 + x1) / 2))
  click "$xm" 168
  expect_title "tab_last.nc - Veltra Edit"
  ok "a click on that header keeps tab_last.nc active: it is tab_last.nc's"
  click $((x0 - 60)) 168
  expect_title "tab_15.nc - Veltra Edit"
  ok "the header before it is tab_15.nc's: the strip shows the last tabs in order"
  click "$xm" 168
  expect_title "tab_last.nc - Veltra Edit"
  xdotool mousemove "$xm" 160 sleep 0.3 mousemove $((xm + 3)) 161 || fail "xdotool mousemove"
  _popups_check "tab's tool tip" "popups-tab-tip-$tabs_theme" "$tabs_theme"
  read -r w h x y <<<"$(_popups_geometry)"
  # The tip passes the window's right edge: the whole of it, to look at.
  shots=$((shots + 1))
  tip_shot="$out/$(printf '%02d-popups-tab-tip-whole-%s.png' "$shots" "$tabs_theme")"
  _popups_screen png:- | convert - -crop "$((w + 40))x$((h + 40))+$((x - 20))+$((y - 20))" +repage "$tip_shot" ||
    fail "import/convert"
  log "      screenshot $tip_shot"
  # "tab_last.nc" takes some 70 px; the path holds the work folder too.
  ((w > 200)) || fail "the tab's tool tip is $w px wide: the name, not the path $files/tab_last.nc"
  ok "the tab's tool tip is $w px wide: the path $files/tab_last.nc, not the bare name"
  xdotool mousemove 600 600
  kill_program
done
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# With a window manager (the keys then reach the window as on a desktop):
# Escape closes the Support flyout of the title bar, and the next click
# goes to the ribbon's Open button, which shows the picker. (The flyout
# stayed open, and that click only met its dismiss barrier.)
begin "a click after Escape closed a title-bar flyout reaches its button (window manager)"
start_window_manager
ok "openbox runs on the display (_NET_SUPPORTING_WM_CHECK on the root)"
start_program "$popups_file"
expect_title "popups.nc - Veltra Edit" 20
eval "$(xdotool getwindowgeometry --shell "$win")" || fail "xdotool getwindowgeometry"
wx=$X wy=$Y
xdotool windowactivate --sync "$win" 2>/dev/null || fail "xdotool windowactivate"
sleep 0.5
for attempt in 1 2 3; do
  click $((wx + 912)) $((wy + 20))  # Support
  sleep 0.5
  shots=$((shots + 1))
  last_shot="$out/$(printf '%02d-popups-wm-support-open-%s.png' "$shots" "$attempt")"
  _popups_screen png:- | convert - -crop "1100x800+$wx+$wy" +repage "$last_shot" || fail "import/convert"
  open_shot="$last_shot"
  key Escape
  sleep 0.3
  shots=$((shots + 1))
  last_shot="$out/$(printf '%02d-popups-wm-support-escaped-%s.png' "$shots" "$attempt")"
  _popups_screen png:- | convert - -crop "1100x800+$wx+$wy" +repage "$last_shot" || fail "import/convert"
  changed="$(changed_pixels "$open_shot" "$last_shot" 560 230 400 40)"
  ((changed > 2000)) || fail "Escape left the Support flyout open ($changed pixels changed where it shows)"
  ok "Escape closed the Support flyout ($changed pixels changed where it showed), attempt $attempt"
  click $((wx + 146)) $((wy + 88))  # Open, on the ribbon
  wait_for 5 bash -c "xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1" ||
    fail "the first click after Escape did not reach Open (no picker within 5 s), attempt $attempt"
  ok "the first click after Escape opened the picker (xdotool search 'Open'), attempt $attempt"
  picker="$(xdotool search --onlyvisible --name '^Open$' | head -n1)"
  xdotool windowactivate --sync "$picker" key Escape 2>/dev/null
  wait_for 5 bash -c "! xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1" || fail "the picker did not close"
  xdotool windowactivate --sync "$win" 2>/dev/null
  sleep 0.3
done
kill_program
stop_window_manager
