# shellcheck shell=bash
# A 64 MiB program (about 1.8 M CR LF lines, as bench/make_gcode.py writes
# them) opens from the command line, shows its first lines, scrolls to its
# end and back, and the program holds at most three times the file in
# memory once it shows it. Sourced by drive.sh after the workbench.

big="$files/large-64m.nc"
python3 "$(dirname "${BASH_SOURCE[0]}")/../../../bench/make_gcode.py" "$big" >/dev/null
big_kib=$(( $(stat -c %s "$big") / 1024 ))

# The grey deviation of the text area's rows: an empty editor is one colour.
text_variety() {
  convert "$last_shot" -crop 600x300+80+200 +repage -colorspace Gray -format '%[fx:standard_deviation]' info:
}

begin "large file: a 64 MiB program opens and shows its text"
start_program "$big"
expect_title "large-64m.nc - Veltra Edit" 60
shoot "large-file-top"
varied="$(text_variety)"
awk -v s="$varied" 'BEGIN { exit !(s > 0.03) }' || fail "no text drawn (grey deviation $varied)"
ok "text is drawn in the editor (grey deviation $varied)"
top_shot="$last_shot"
hwm_kib=$(awk '/VmHWM/ { print $2 }' "/proc/$app_pid/status")
awk -v m="$hwm_kib" -v f="$big_kib" 'BEGIN { exit !(m <= 3 * f) }' ||
  fail "peak memory ${hwm_kib} KiB is over three times the file (${big_kib} KiB)"
ok "peak memory (VmHWM) ${hwm_kib} KiB, $(awk -v m="$hwm_kib" -v f="$big_kib" 'BEGIN { printf "%.2f", m / f }') x the file"

begin "large file: Ctrl+End shows the last lines, Ctrl+Home the first again"
click 400 400
key ctrl+End
shoot "large-file-end"
moved="$(compare -metric AE -fuzz 5% "$top_shot" "$last_shot" null: 2>&1 || true)"
awk -v d="${moved%% *}" 'BEGIN { exit !(d > 2000) }' || fail "the view did not change at the end ($moved pixels differ)"
ok "the end differs from the top in $moved pixels"
key ctrl+Home
shoot "large-file-home"
# Rows 2 to 20 only: the first row now carries the focused caret line.
convert "$top_shot" -crop 960x500+60+222 +repage "$files/large-rows-top.png"
convert "$last_shot" -crop 960x500+60+222 +repage "$files/large-rows-home.png"
back="$(compare -metric AE -fuzz 5% "$files/large-rows-top.png" "$files/large-rows-home.png" null: 2>&1 || true)"
awk -v d="${back%% *}" 'BEGIN { exit !(d < 200) }' || fail "the top is not shown again ($back pixels differ)"
ok "back at the top: rows 2 to 20 match the first picture ($back pixels differ)"
kill_program
rm -f "$big"
