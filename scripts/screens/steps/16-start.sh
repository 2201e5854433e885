# shellcheck shell=bash
# The start with a program on the command line, in the light and the dark
# theme: the program's text in the editor and the ribbon's items once the
# window has its first layout, and the ribbon's items still there after the
# window gets lower and then narrower (the panel is filled again only on a
# change of width). Sourced by
# drive.sh after the workbench.

start_file="$files/start.nc"
printf '%%\r\nO4000 (START)\r\nN10 G90 G54\r\nN20 T2 M6\r\nN30 G0 X10 Y20\r\nM30\r\n%%\r\n' >"$start_file"

# The grey deviation of a rectangle (w h x y) of the last screenshot: a plain
# area is one colour.
_start_variety() {
  convert "$last_shot" -crop "$1x$2+$3+$4" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:
}
# what, then the rectangle (w h x y) that must show something.
_start_expect_drawn() {
  local v
  v="$(_start_variety "$2" "$3" "$4" "$5")"
  awk -v s="$v" 'BEGIN { exit !(s > 0.03) }' || fail "$1: nothing drawn (grey deviation $v)"
  ok "$1 drawn (grey deviation $v)"
}

for start_theme in light dark; do
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$start_theme\"/" "$settings"

  begin "start-up ($start_theme): a program of the command line shows its text and the ribbon its items"
  start_program "$start_file"
  expect_title "start.nc - Veltra Edit" 20
  shoot "start-$start_theme"
  # Rows 2 to 6 of the text ("O4000 (START)" ...) and the ribbon's buttons.
  _start_expect_drawn "the program's text" 400 130 60 220
  _start_expect_drawn "the ribbon's items" 700 60 10 55
  focus_editor
  expect_text "$(text_of "$start_file")" "the whole program, as on disk"

  begin "start-up ($start_theme): the ribbon keeps its items when the window gets lower, then narrower"
  xdotool windowsize "$win" 1100 700 || fail "xdotool windowsize"
  sleep 0.5
  shoot "start-$start_theme-lower"
  _start_expect_drawn "the ribbon's items after a change of height" 700 60 10 55
  _start_expect_drawn "the program's text after a change of height" 400 130 60 220
  xdotool windowsize "$win" 1000 700 || fail "xdotool windowsize"
  sleep 0.5
  shoot "start-$start_theme-narrower"
  _start_expect_drawn "the ribbon's items after a change of width" 700 60 10 55
  kill_program
done
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
rm -f "$start_file"
