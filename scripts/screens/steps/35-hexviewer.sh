# shellcheck shell=bash
# The hex viewer: a binary file opens in it (the toast says why), going to an
# offset selects its byte, a selection is copied as hexadecimal and as text
# (read back from the clipboard), a .BIN file opens in its own hex tab, and
# a program open in the editor is shown as bytes from the Tools menu; light
# and dark. Sourced by drive.sh after the workbench.

# 16 KiB of every byte value in turn: the byte at offset N is N mod 256.
hex_bin="$files/table.dat"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 64)' >"$hex_bin"
hex_prog="$files/hexprog.nc"
printf 'O4000\nG0 X1\nM30\n' >"$hex_prog"

# The hex rows: the panel is 1000 wide, centred in the tab body. Cell i of
# the row on screen at y is at x = left + 150 + 30 i + 20 (i / 4) (hex) or
# left + 760 + 10 i (text).
hex_left=28
hex_rows_top=198
hex_cell_x() { echo $((hex_left + 150 + 30 * $1 + 20 * ($1 / 4) + 9)); }
char_cell_x() { echo $((hex_left + 760 + 10 * $1 + 4)); }

# What a copy from the hex view puts on the clipboard (Ctrl+C there).
hex_copied() { copied; }

for theme in light dark; do
  begin "hex viewer: a binary file opens in it ($theme)"
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$theme\"/" "$settings"
  start_program "$hex_bin"
  expect_title "table.dat - Veltra Edit" 20
  sleep 1
  shoot "hexviewer-binary-$theme"
  # The hex panel is painted where the plain text dump used to be: its
  # rows alternate between the panel and text pixels in the hex columns.
  varied="$(convert "$last_shot" -crop 400x300+$((hex_left + 150))+250 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)"
  awk -v s="$varied" 'BEGIN { exit !(s > 0.05) }' || fail "no hex cells drawn (grey deviation $varied)"
  ok "hex cells are drawn in the hex column (grey deviation $varied)"

  begin "hex viewer: go to offset 1230 and copy four bytes ($theme)"
  key ctrl+g      # the opened hex tab has the keys without a click
  type_text 1230
  key Return
  key shift+Right shift+Right shift+Right
  shoot "hexviewer-goto-$theme"
  _expect_same "$(hex_copied)" "30 31 32 33" "bytes 1230..1233 copied as hexadecimal"
  ok "Ctrl+C after Ctrl+G 1230 and Shift+Right x3 copied '30 31 32 33'"
  key ctrl+g
  type_text 4000
  key Return
  shoot "hexviewer-goto-bad-$theme"
  key Escape  # the field keeps the focus to be corrected; Escape gives it back to the rows
  _expect_same "$(hex_copied)" "30 31 32 33" "the selection after a bad offset"
  ok "the offset 4000 (past the end, 3FFF is the last) moves nothing: the copy is still '30 31 32 33'"
  kill_program
done
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

begin "hex viewer: select with the mouse in the text column and copy"
cp "$hex_bin" "$files/TABLE.BIN"
start_program "$files/TABLE.BIN"
expect_title "TABLE.BIN - Veltra Edit" 20
sleep 1
# The first row on screen holds offsets 0..F, the second 10..1F: from the
# text cell of 0x41 (row 4, cell 1) to the one of 0x44 (cell 4).
row_y=$((hex_rows_top + 4 * 35 + 17))
click "$(char_cell_x 1)" "$row_y"
xdotool keydown shift; click "$(char_cell_x 4)" "$row_y"; xdotool keyup shift
shoot hexviewer-text-selection
_expect_same "$(hex_copied)" "ABCD" "bytes 41..44 copied from the text column"
ok "a click and Shift+click in the text column copied 'ABCD'"
click "$(hex_cell_x 1)" "$row_y"
_expect_same "$(hex_copied)" "41" "the byte clicked in the hex column"
ok "a click on the hex cell of 0x41 copied '41'"
kill_program

begin "hex viewer: a program shown as bytes from the Tools menu"
start_program "$hex_prog"
expect_title "hexprog.nc - Veltra Edit" 20
sleep 1
click 345 16     # Tools
click 782 90     # Hex viewer, after the calculators
sleep 1
shoot hexviewer-from-editor
click 600 400
key ctrl+a
want="$(od -An -tx1 -v "$hex_prog" | tr 'a-f' 'A-F' | xargs)"
_expect_same "$(hex_copied)" "$want" "the program's bytes"
ok "the editor's text shown as bytes: Ctrl+A, Ctrl+C gave '$want'"
kill_program
