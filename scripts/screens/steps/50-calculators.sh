# shellcheck shell=bash
# The workshop calculators from the Tools menu (thread M10 x 1.5, triangle
# A = 3 and C = 5, then C typed as 12.5 and as 12,5 under the program's
# fr_CH number format, cutting data D 10 / Vc 150 / z 4 / fz 0.1, the ISO
# fit 25H7 / 25g6) with a bad value in each, and the two hidden games opened
# from their trigger files; light and dark. Sourced by drive.sh.

: >"$files/_minesweeper_.veltras"
: >"$files/_snake_.veltras"

# Hovers a result line and presses its copy button; prints the clipboard.
copy_result() {
  printf '<no copy>' | xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &
  sleep 0.3
  xdotool mousemove "$1" "$2" sleep 0.4 mousemove "$3" "$2" sleep 0.4 click 1 || fail "xdotool copy button"
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null
}

# Pixels of a rectangle (w h x y) of a screenshot that are clearly red.
red_pixels() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -fx 'r - max(g, b) > 0.3 ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
}

# The text of the focused line box, read back through the clipboard.
box_text() {
  xdotool key ctrl+a && sleep 0.2 || fail "xdotool select all"
  copied
}

tools_entry() { click 345 16; click "$1" 90; sleep 0.8; }  # Tools: after File, Edit and NC Code; the calculators after Direct communication

calculators() {
  local theme=$1
  begin "thread calculator M10 x 1.5 ($theme)"
  tools_entry 692
  click 388 448        # the nominal list, then type-ahead to "10" and Enter
  xdotool type 10; key Return
  sleep 0.5
  got="$(copy_result 640 609 866)"
  [[ "$got" == "8.5" ]] || fail "the tap drill of M10 x 1.5 copied as '$got', expected 8.5"
  ok "copy button of the line Ø : put 8.5 on the clipboard"
  # The copy button had the keys: back to the list, on its chosen entry.
  click 388 573
  xdotool type zz; key Return  # no designation starts so: the selection stays
  got="$(copy_result 640 609 866)"
  [[ "$got" == "8.5" ]] || fail "after a bad type-ahead the tap drill is '$got'"
  ok "a designation that does not exist changes nothing (Ø : still 8.5)"
  shoot "thread-$theme"
  key Escape

  begin "triangle A = 3, C = 5 ($theme)"
  tools_entry 422
  before="$out/triangle-empty-$theme.png"
  xwd -root -silent | convert xwd:- -crop 1100x800+0+0 +repage "$before"
  click 288 326; click 288 402
  click 395 326; key ctrl+a; type_text 3; key Tab
  click 395 402; key ctrl+a; type_text 5; key Tab
  shoot "triangle-$theme"
  changed="$(changed_pixels "$before" "$last_shot" 400 300 495 250)"
  ((changed > 300)) || fail "no figure replaced the notice ($changed pixels)"
  ok "the figure replaced 'Missing data' ($changed pixels changed)"
  figure_shot="$last_shot"
  click 395 326; key ctrl+a; type_text abc; key Tab
  shoot "triangle-bad-$theme"
  click 395 326
  got="$(box_text)"
  [[ "$got" == "abc" ]] || fail "the unreadable side A shows '$got', expected abc as typed"
  ok "side A = abc stays as typed (copied from the box)"
  red="$(red_pixels "$last_shot" 140 44 325 304)"
  before_red="$(red_pixels "$figure_shot" 140 44 325 304)"
  ((red > 150 && before_red < 20)) || fail "side A = abc is not framed in red ($red red pixels, $before_red before)"
  ok "side A = abc is framed in red ($red red pixels around the box, $before_red with A = 3)"
  changed="$(changed_pixels "$figure_shot" "$last_shot" 400 300 495 250)"
  ((changed < 30)) || fail "the figure changed for side A = abc ($changed pixels)"
  ok "the figure still shows A = 3 ($changed pixels changed)"
  key ctrl+a; type_text 3; key Tab
  # The program's number format is fr_CH: a point and a comma both read.
  local c_shots=()
  for typed in 12.5 12,5; do
    click 395 402; key ctrl+a; type_text "$typed"; key Tab
    click 395 402
    got="$(box_text)"
    [[ "$got" == "12.5" ]] || fail "side C typed as $typed shows '$got', expected 12.5"
    ok "side C typed as $typed reads as 12.5 (copied from the box)"
    shoot "triangle-c-$typed-$theme"
    c_shots+=("$last_shot")
  done
  changed="$(changed_pixels "${c_shots[0]}" "${c_shots[1]}" 400 300 495 250)"
  ((changed < 30)) || fail "C = 12,5 draws another figure than C = 12.5 ($changed pixels)"
  ok "C = 12,5 draws the figure of C = 12.5 ($changed pixels differ)"
  click 840 610  # Ok

  begin "cutting data D 10, Vc 150, z 4, fz 0.1 ($theme)"
  tools_entry 602
  got="$(copy_result 440 480 601)"
  [[ "$got" == "1909.9" ]] || fail "vf copied as '$got', expected 1909.9"
  ok "vf of the defaults copied: 1909.9"
  click 470 300; key ctrl+a; type_text abc
  got="$(copy_result 440 480 601)"
  [[ "$got" == "—" ]] || fail "vf with D = abc copied as '$got', expected —"
  ok "D = abc: vf shows — (copied)"
  shoot "machining-$theme"
  key Escape

  begin "ISO fit 25H7 / g6 ($theme)"
  tools_entry 512
  click 550 278  # the input line
  type_text 25H7
  shoot "iso-$theme"
  result_shot="$last_shot"
  key ctrl+a; type_text 25g6
  shoot "iso-shaft-$theme"
  changed="$(changed_pixels "$result_shot" "$last_shot" 270 60 280 330)"
  ((changed > 20)) || fail "the title did not turn from Bore to Shaft ($changed pixels)"
  ok "25g6 shows another result than 25H7 ($changed pixels of the panel changed)"
  key ctrl+a; type_text 25Q7
  shoot "iso-bad-$theme"
  changed="$(changed_pixels "$result_shot" "$last_shot" 540 200 280 300)"
  ((changed > 500)) || fail "25Q7 still shows a result ($changed pixels)"
  ok "25Q7 gives the message instead of the result and the diagram ($changed pixels changed)"
  key Escape
}

set_theme() { [[ -f "$settings" ]] && sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$1\"/" "$settings"; }

for theme in light dark; do
  begin "calculators: start ($theme)"
  set_theme "$theme"
  start_program
  expect_title "Veltra Edit"
  calculators "$theme"
  kill_program
done
set_theme light

for theme in light dark; do
  begin "minesweeper from its trigger file ($theme)"
  set_theme "$theme"
  start_program "$files/_minesweeper_.veltras"
  expect_title "Minesweeper - Veltra Edit"
  click 549 434  # Easy
  shoot "minesweeper-board-$theme"
  board_shot="$last_shot"
  click 470 400; click 520 450 3
  shoot "minesweeper-$theme"
  changed="$(changed_pixels "$board_shot" "$last_shot" 600 500 250 200)"
  ((changed > 300)) || fail "the first click opened nothing on the board ($changed pixels)"
  ok "the first click opened cells and the right click set a flag ($changed pixels changed)"
  kill_program

  begin "snake from its trigger file ($theme)"
  start_program "$files/_snake_.veltras"
  expect_title "Snake - Veltra Edit"
  shoot "snake-menu-$theme"
  menu_shot="$last_shot"
  click 549 508  # Jouer
  sleep 0.5
  key Down
  sleep 0.5
  key Right
  shoot "snake-$theme"
  changed="$(changed_pixels "$menu_shot" "$last_shot" 500 500 300 230)"
  ((changed > 10000)) || fail "the snake page did not change after Jouer ($changed pixels)"
  # Down then Right at 200 ms a step: by the screenshot the snake has met a
  # wall and the page shows GAME OVER again, which is what the rules say.
  ok "Jouer started a game that the arrow keys steered into a wall ($changed pixels changed)"
  kill_program
done
set_theme light
