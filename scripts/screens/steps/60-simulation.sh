# shellcheck shell=bash
# The 2D simulation beside an editor tab (sourced by drive.sh): a milling
# and a turning program, zoom and pan, a click on the path that moves the
# editor, the tool following the cursor, step and play, an error on its
# line, light and dark; a pocket under cutter compensation and a lathe
# profile under constant surface speed.
printf 'G0 X0 Y0 Z5\nG1 Z-1 F300\nG1 X40 Y0\nG1 X40 Y30\nG2 X20 Y50 R20\nG1 X0 Y50\nG1 X0 Y0\nG0 Z50\n' >"$files/mill.nc"
printf 'G0 X40 Z2\nG1 X20 Z-10 F100\nG1 X30 Z-20\nG1 X30 Z-35\nG1 X50 Z-40\nG0 X60 Z5\n' >"$files/turn.nc"

# Pixels of a colour (#RRGGBB) in the viewer area of the last screenshot.
sim_pixels() {
  convert "$last_shot" -crop 650x560+445+200 +repage txt:- 2>/dev/null | grep -ci "$1"
}

# The active tab's file type to G-code (status bar), then the NC menu's
# Simulation 2D with the machine given (0 milling, 1 turning).
open_simulation() {
  click 990 786
  sleep 0.6
  click 960 594  # G-code
  click 18 170   # the home tab and back: the menus follow the active tab
  click 120 170
  click 278 16   # NC Code
  click 1031 126 # the ribbon's overflow button: Simulation 2D no longer fits beside the Synchronization group
  sleep 0.5
  click 940 159  # Simulation 2D
  sleep 0.8
  if (($1 == 1)); then
    click 790 402
    sleep 0.4
    key Down Return
  fi
  click 736 485  # Select
  sleep 1.5
}

begin "simulation: a milling program beside its editor"
start_program "$files/mill.nc"
expect_title "mill.nc - Veltra Edit" 20
sleep 1
open_simulation 0
shoot sim-milling
n="$(sim_pixels '#094C09')"
((n > 100)) || fail "no feed moves drawn ($n pixels of #094C09)"
ok "$n pixels of the feed colour #094C09 in the viewer"

begin "simulation: zoom with the wheel and pan by dragging"
before="$last_shot"
xdotool mousemove 770 480 click 4 click 4 click 4 || fail "xdotool wheel"
sleep 0.5
shoot sim-zoomed
changed="$(changed_pixels "$before" "$last_shot" 650 560 445 200)"
((changed > 500)) || fail "zooming changed only $changed pixels"
ok "the wheel zoomed: $changed pixels changed"
before="$last_shot"
xdotool mousemove 770 480 mousedown 1 mousemove 800 500 mousemove 860 540 mouseup 1 || fail "xdotool drag"
sleep 0.5
shoot sim-panned
changed="$(changed_pixels "$before" "$last_shot" 650 560 445 200)"
((changed > 500)) || fail "panning changed only $changed pixels"
ok "the drag panned: $changed pixels changed"

begin "simulation: a click on the path puts the editor on its line"
before="$last_shot"
point="$(convert "$last_shot" -crop 650x560+445+200 +repage txt:- 2>/dev/null | grep -i '#094C09' | awk -F'[,:]' 'NR == 40 { print $1 + 445, $2 + 200 }')"
[[ -n "$point" ]] || fail "no feed pixel to click"
# shellcheck disable=SC2086
click $point
sleep 0.5
shoot sim-clicked
# The editor's cursor line and the explanations below it follow the click.
changed="$(changed_pixels "$before" "$last_shot" 260 580 0 190)"
((changed > 100)) || fail "the click left the editor as it was ($changed pixels)"
ok "the click at $point moved the editor's cursor line and its explanation ($changed pixels)"
n="$(convert "$last_shot" -crop 650x560+445+200 +repage txt:- 2>/dev/null | grep -ci '#FFEB3B\|#FBC02D')"
((n > 20)) || fail "the clicked move is not shown selected ($n pixels)"
ok "the clicked move is drawn selected ($n yellow pixels)"

begin "simulation: the tool follows the cursor, step and play"
before="$last_shot"
click 200 260  # line 3 of the editor
sleep 0.5
shoot sim-cursor
changed="$(changed_pixels "$before" "$last_shot" 650 560 445 200)"
((changed > 20)) || fail "moving the cursor changed only $changed pixels of the drawing"
ok "the marker followed the cursor: $changed pixels changed"
before="$last_shot"
click 721 234  # next move (the header's second row: the view is two fifths editor)
sleep 0.5
shoot sim-step
changed="$(changed_pixels "$before" "$last_shot" 650 560 445 200)"
((changed > 20)) || fail "a step changed only $changed pixels of the drawing"
ok "a step moved the tool to the next move: $changed pixels changed"
click 659 234  # play
sleep 3
shoot sim-played
changed="$(changed_pixels "$before" "$last_shot" 650 560 445 200)"
((changed > 20)) || fail "playing changed only $changed pixels"
ok "playing walked the program: $changed pixels changed"

begin "simulation: an error shows on its line"
click 200 400  # line 8
key End
type_text " Q"
sleep 2
shoot sim-error
n="$(convert "$last_shot" -crop 650x560+445+200 +repage txt:- 2>/dev/null | grep -ci '#FDE7E9')"
((n > 500)) || fail "no error panel ($n pixels)"
ok "the interpreter's error panel is shown ($n pixels of #FDE7E9)"
key BackSpace BackSpace
sleep 2
shoot sim-error-mended
n="$(convert "$last_shot" -crop 650x560+445+200 +repage txt:- 2>/dev/null | grep -ci '#FDE7E9')"
((n < 50)) || fail "the error panel stayed after the line was mended ($n pixels)"
ok "mending the line cleared the error one second later"
kill_program

begin "simulation: a turning program, dark"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program "$files/turn.nc"
expect_title "turn.nc - Veltra Edit" 20
sleep 1
open_simulation 1
shoot sim-turning-dark
n="$(sim_pixels '#094C09')"
((n > 50)) || fail "no turning moves drawn ($n pixels)"
ok "$n pixels of turning feed moves in the ZX plane"
kill_program

begin "simulation: milling, dark"
start_program "$files/mill.nc"
expect_title "mill.nc - Veltra Edit" 20
sleep 1
open_simulation 0
shoot sim-milling-dark
n="$(sim_pixels '#094C09')"
((n > 100)) || fail "no feed moves drawn ($n pixels)"
ok "$n pixels of the feed colour in the dark theme"
kill_program

begin "simulation: a long program runs on the worker and is centred and fitted when its result comes"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
# Rectangles around (100, 60), up to 76 x 38 mm: at zoom 1 and the origin in
# the middle they would lie off the view.
awk 'BEGIN {
  print "G0 X100 Y60 Z5"; print "G1 Z-1 F800"
  for (i = 0; i < 300000; i++) {
    k = 1 + int(i / 4) % 38; c = i % 4
    printf "G1 X%.3f Y%.3f\n", 100 + ((c == 0 || c == 3) ? -k : k), 60 + ((c < 2) ? -k / 2 : k / 2)
  }
}' >"$files/long.nc"
start_program "$files/long.nc"
expect_title "long.nc - Veltra Edit" 30
sleep 1
open_simulation 0
# The feed pixels' box in the viewer (635 x 518 at 420, 254), once drawn.
feed_box() {
  import -silent -window root -crop 635x518+420+254 +repage "$out/.sim-poll.png" 2>/dev/null || return 1
  convert "$out/.sim-poll.png" txt:- 2>/dev/null | grep -i '#094C09' |
    awk -F'[,: ]+' 'NR == 1 { x0 = x1 = $1; y0 = y1 = $2 }
      { if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2; n++ }
      END { if (n > 500) print x0, y0, x1, y1, n; else exit 1 }'
}
wait_for 40 feed_box >/dev/null || fail "the long program was not drawn within 40 s"
sleep 1
shoot sim-long-fitted
read -r x0 y0 x1 y1 n < <(feed_box)
rm -f "$out/.sim-poll.png"
cx=$(((x0 + x1) / 2)) cy=$(((y0 + y1) / 2)) w=$((x1 - x0)) h=$((y1 - y0))
((cx > 277 && cx < 357 && cy > 219 && cy < 299)) || fail "the drawing's centre is at $cx, $cy, not the viewer's 317, 259"
((w > 381 || h > 311)) || fail "the drawing is only $w x $h pixels: not fitted"
ok "the drawing ($n feed pixels, $w x $h) is centred at $cx, $cy and fills the viewer"
kill_program

# Arcs as CAM programs write them: by centre in both directions, corners of
# a pocket, full circles; and a lathe profile whose arcs lie in the Z-X
# plane. The feed pixels' box in the viewer gives the drawing's scale and
# place (every program's feed moves span a known model box); then the feed
# colour must lie at points along each arc, and not at points the arcs
# leave aside (chord middles, centres).
printf '%s\n' 'G0 X10 Y25 Z5' 'G1 Z-1 F300' 'G2 X10 Y25 I20 J0' 'G0 Z5' 'G0 X22 Y17' 'G1 Z-2 F300' \
  'G1 X38 Y17' 'G3 X42 Y21 I0 J4' 'G1 X42 Y29' 'G3 X38 Y33 I-4 J0' 'G1 X22 Y33' 'G3 X18 Y29 I0 J-4' \
  'G1 X18 Y21' 'G3 X22 Y17 I4 J0' 'G0 Z5' 'G0 X30 Y25' 'G1 Z-3' 'G3 X30 Y25 I5 J0' 'G0 Z50' >"$files/arcs.nc"
# X as a diameter: a ball end by R, a fillet by R, a corner by I and K.
printf '%s\n' 'G0 X8 Z5' 'G1 Z0 F0.2' 'G3 X28 Z-10 R10' 'G1 Z-20' 'G2 X38 Z-25 R5' 'G1 Z-35' \
  'G3 X48 Z-40 I0 K-5' 'G1 X58' 'G0 X70 Z5' >"$files/profile.nc"

# arc_check "LEFT RIGHT BOTTOM TOP" "ON..." "OFF...": model points "h,v"
# (mm, X,Y or Z,X) that must or must not have the feed colour within 3
# pixels, placed by the feed pixels' box, which spans the model box given.
arc_check() {
  convert "$last_shot" -crop 635x518+420+254 +repage txt:- 2>/dev/null | awk -F'[,: ]+' -v box="$1" -v on="$2" -v off="$3" '
    tolower($0) ~ /#094c09/ {
      feed[$1 "," $2] = 1
      if (n++ == 0) { x0 = x1 = $1; y0 = y1 = $2 }
      if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1; if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2
    }
    function near(h, v,   px, py, dx, dy) {
      px = int(x0 + 1 + (h - b[1]) * sx + 0.5); py = int(y1 - 1 - (v - b[3]) * sy + 0.5)
      for (dx = -3; dx <= 3; dx++) for (dy = -3; dy <= 3; dy++) if (((px + dx) "," (py + dy)) in feed) return 1
      return 0
    }
    END {
      if (n < 200) { print "only " n " feed pixels"; exit 1 }
      split(box, b, " "); sx = (x1 - x0 - 2) / (b[2] - b[1]); sy = (y1 - y0 - 2) / (b[4] - b[3])
      if (sx / sy > 1.05 || sy / sx > 1.05) { printf "scales %.2f and %.2f px/mm differ\n", sx, sy; exit 1 }
      bad = ""; m = split(on, p, " ")
      for (i = 1; i <= m; i++) { split(p[i], q, ","); if (!near(q[1], q[2])) bad = bad " missing at " p[i] }
      m = split(off, p, " ")
      for (i = 1; i <= m; i++) { split(p[i], q, ","); if (near(q[1], q[2])) bad = bad " drawn at " p[i] }
      if (bad != "") { print bad; exit 1 }
      printf "%d points on the arcs drawn, %d beside them clear, at %.1f px/mm\n", split(on, p, " "), split(off, p, " "), sx
    }'
}

# Around (30, 25) r 20 (the full circle), the pocket's four corners at their
# middles, the inner full circle; off: the corners' centres, the pocket's
# middle, the inner circle's centre.
mill_on="$(awk 'BEGIN { for (a = 15; a < 360; a += 30) printf "%.3f,%.3f ", 30 + 20 * cos(a * atan2(0, -1) / 180), 25 + 20 * sin(a * atan2(0, -1) / 180)
  printf "40.828,18.172 40.828,31.828 19.172,31.828 19.172,18.172 35,30 40,25 35,20" }')"
mill_off="22,29 22,21 26,25 35,25"
# The ball around (z -10, x 4) r 10, the fillet around (-20, 19) r 5 (cw
# from 270 to 180 degrees), the corner around (-40, 19) r 5; off: the
# fillet's and the ball's chord middles, where a straight drawing would lie.
lathe_on="$(awk 'BEGIN { pi = atan2(0, -1)
  for (a = 20; a <= 70; a += 25) printf "%.3f,%.3f ", -10 + 10 * cos(a * pi / 180), 4 + 10 * sin(a * pi / 180)
  for (a = 200; a <= 250; a += 25) printf "%.3f,%.3f ", -20 + 5 * cos(a * pi / 180), 19 + 5 * sin(a * pi / 180)
  for (a = 20; a <= 70; a += 25) printf "%.3f,%.3f ", -40 + 5 * cos(a * pi / 180), 19 + 5 * sin(a * pi / 180) }')"
lathe_off="-22.5,16.5 -5,9 -37.5,21.5"

for theme in light dark; do
  begin "simulation: milling arcs by centre and full circles, $theme"
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$theme\"/" "$settings"
  start_program "$files/arcs.nc"
  expect_title "arcs.nc - Veltra Edit" 20
  sleep 1
  open_simulation 0
  # Three steps towards the user zoom out around the viewer's middle, so that
  # neither the buttons above nor the badges below cover the drawing; the
  # pointer then leaves it, so that nothing is drawn hovered.
  xdotool mousemove 738 513 click 5 click 5 click 5 mousemove 1040 700 || fail "xdotool wheel"
  sleep 0.5
  shoot "sim-arcs-$theme"
  n="$(convert "$last_shot" -crop 635x518+420+254 +repage txt:- 2>/dev/null | grep -ci '#FDE7E9')"
  ((n < 50)) || fail "the arcs by centre raised an error panel ($n pixels)"
  result="$(arc_check "10 50 5 45" "$mill_on" "$mill_off")" || fail "milling arcs: $result"
  ok "no error panel; $result"
  kill_program

  begin "simulation: a lathe profile with arcs in the Z-X plane, $theme"
  start_program "$files/profile.nc"
  expect_title "profile.nc - Veltra Edit" 20
  sleep 1
  open_simulation 1
  xdotool mousemove 738 513 click 5 click 5 click 5 mousemove 1040 700 || fail "xdotool wheel"
  sleep 0.5
  shoot "sim-profile-$theme"
  result="$(arc_check "-40 5 4 29" "$lathe_on" "$lathe_off")" || fail "lathe arcs: $result"
  ok "$result"
  kill_program
done
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# A pocket under G41 with tool T1 of diameter 10: the tool centre runs 5
# inside the programmed 80 x 60 rectangle with corners of radius 10, so on
# the rectangle 5..75 x 5..55 with corners of radius 5. The tool comes from
# the tools dialog; until then the line of G41 carries the error's mark.
printf '%s\n' 'T1 M6' 'G0 X40 Y5 Z5' 'G1 Z-2 F300' 'G41 G1 X40 Y0' 'G1 X70 Y0' 'G3 X80 Y10 R10' 'G1 X80 Y50' \
  'G3 X70 Y60 R10' 'G1 X10 Y60' 'G3 X0 Y50 R10' 'G1 X0 Y10' 'G3 X10 Y0 R10' 'G1 X40 Y0' 'G40 G1 X40 Y5' \
  'G0 Z50' >"$files/cpocket.nc"
# The same lathe profile as above, turned at 200 m/min up to 3000 rpm.
printf '%s\n' 'G50 S3000' 'G96 S200' 'G0 X8 Z5' 'G1 Z0 F0.2' 'G3 X28 Z-10 R10' 'G1 Z-20' 'G2 X38 Z-25 R5' \
  'G1 Z-35' 'G3 X48 Z-40 I0 K-5' 'G1 X58' 'G0 X70 Z5' >"$files/g96.nc"
# On: the offset sides' middles and the offset corners' middles (radius 5
# round the programmed corners' centres); off: the programmed sides, 5 mm
# outside, and the middles of the programmed corner arcs.
pocket_on="40,5 75,30 40,55 5,30 $(awk 'BEGIN { r = 5 / sqrt(2)
  printf "%.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f", 70 + r, 10 - r, 70 + r, 50 + r, 10 - r, 50 + r, 10 - r, 10 - r }')"
pocket_off="80,30 40,60 0,30 $(awk 'BEGIN { r = 10 / sqrt(2); printf "%.3f,%.3f %.3f,%.3f", 70 + r, 50 + r, 10 - r, 10 - r }')"
# Red pixels of the error's mark on the editor's line 4.
mark_pixels() {
  convert "$last_shot" -crop 200x24+200+276 +repage txt:- 2>/dev/null | awk -F'[(),]+' 'NR > 1 && $3 > 150 && $4 < 110 && $5 < 110 { n++ } END { print n + 0 }'
}

for theme in light dark; do
  begin "simulation: a pocket under cutter compensation, drawn along the tool centre, $theme"
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$theme\"/" "$settings"
  start_program "$files/cpocket.nc"
  expect_title "cpocket.nc - Veltra Edit" 20
  sleep 1
  open_simulation 0
  shoot "sim-cpocket-no-tool-$theme"
  before="$(mark_pixels)"
  ((before > 30)) || fail "no error mark on the G41 line without a tool ($before red pixels)"
  click 918 234  # Tools list
  sleep 0.8
  click 788 279  # + : a row, diameter 10
  sleep 0.5
  click 526 328  # its name after the fixed T
  type_text 1
  click 736 608  # Save
  sleep 1.5
  xdotool mousemove 738 513 click 5 click 5 click 5 mousemove 1040 700 || fail "xdotool wheel"
  sleep 0.5
  shoot "sim-cpocket-$theme"
  after="$(mark_pixels)"
  ((after < 5)) || fail "the error mark stayed on the G41 line after the tool was given ($after red pixels)"
  n="$(convert "$last_shot" -crop 635x518+420+254 +repage txt:- 2>/dev/null | grep -ci '#FDE7E9')"
  ((n < 50)) || fail "the compensated pocket raised an error panel ($n pixels)"
  result="$(arc_check "5 75 5 55" "$pocket_on" "$pocket_off")" || fail "compensated pocket: $result"
  ok "the mark went with the error ($before -> $after red pixels); $result"
  kill_program

  begin "simulation: a lathe profile under constant surface speed (G96, G50), $theme"
  start_program "$files/g96.nc"
  expect_title "g96.nc - Veltra Edit" 20
  sleep 1
  open_simulation 1
  xdotool mousemove 738 513 click 5 click 5 click 5 mousemove 1040 700 || fail "xdotool wheel"
  sleep 0.5
  shoot "sim-g96-$theme"
  result="$(arc_check "-40 5 4 29" "$lathe_on" "$lathe_off")" || fail "G96 profile: $result"
  ok "$result"
  # Line 6, G1 Z-20 at the diameter 28: 1000 * 200 / (pi * 28) = 2273.6
  # rpm, under the limit: 10 mm at 0.2 mm/rev take 1.3195 s.
  click 200 344
  sleep 0.5
  click 200 690  # the details
  xdotool key ctrl+a && sleep 0.2 || fail "xdotool select all"
  details="$(copied)"
  shoot "sim-g96-details-$theme"
  for want in "Line 6: G1 Z-20" "Turning to X28.000 Z-20.000" "Feed: 0.2 mm/rev" \
    "Constant cutting speed (G96): 200 m/min" "Spindle speed limit (G50): 3000 rpm" "Estimated duration: 0:00:01.319"; do
    grep -qF "$want" <<<"$details" || fail "the details lack '$want':
$details"
  done
  ! grep -q "CorrectorMode\|Milling\|mm/m$" <<<"$details" || fail "the lathe's details show milling texts:
$details"
  ok "the details read the lathe's feed per revolution, cutting speed, limit and time"
  kill_program
done
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
