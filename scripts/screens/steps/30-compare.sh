# shellcheck shell=bash
# Comparison: two programs compared from the command line, stepping through
# the differences, an edit saved on one side (the other file untouched), the
# compare tab in the dark theme, text typed into a filler (the gutter counts
# it at once; undone, the tab left and shown again, redone and saved, it is
# a line of its own), two files chosen in the compare dialog, an
# unreadable file compared from the command line (the error, no tab); and
# a PNG and a WebP in the image viewer. Sourced by drive.sh after the
# workbench.

# Two programs that differ in two places, far enough apart to be two
# sections.
cmp_left="$files/left.nc"
cmp_right="$files/right.nc"
{
  printf 'O3000 (COMPARE)\n'
  for i in $(seq 1 40); do printf 'N%d G01 X%d Y%d\n' $((i * 10)) "$i" $((i * 2)); done
  printf 'M30\n'
} >"$cmp_left"
sed -e 's/^N50 G01 X5 Y10$/N50 G01 X5.5 Y10/' -e 's/^N300 G01 X30 Y60$/N300 G00 Z5/' "$cmp_left" >"$cmp_right"
cp "$cmp_left" "$work/left.before"
cp "$cmp_right" "$work/right.before"

begin "compare two programs from the command line"
start_program compare "$cmp_left" "$cmp_right"
expect_title "left.nc - right.nc - Veltra Edit" 20
sleep 1
shoot compare-light
cmp -s "$cmp_left" "$work/left.before" || fail "left.nc was written by comparing"
cmp -s "$cmp_right" "$work/right.before" || fail "right.nc was written by comparing"
ok "both files unchanged on disk after the comparison (cmp)"
first_view="$last_shot"
# The left text rows: green or red line marks are the only strongly tinted
# pixels of the editor area (the tab colour sits above it).
marked_rows() { convert "$1" -crop 1080x480+0+275 +repage -fuzz 4% -fill black +opaque '#dff0dc' -fill white -opaque '#dff0dc' -format '%[fx:mean]' info:; }

begin "step through the differences"
click 487 210
click 487 210
shoot compare-next
moved="$(changed_pixels "$first_view" "$last_shot" 1080 480 0 275)"
((moved > 1000)) || fail "the view did not move to the second difference ($moved pixels changed)"
ok "the editor scrolled to the second section ($moved pixels changed)"
click 401 210
click 401 210
shoot compare-previous
back="$(changed_pixels "$first_view" "$last_shot" 1080 480 0 275)"
((back < moved)) || fail "previous did not go back towards the first section"
ok "previous moved back towards the first section ($back pixels differ from the first view)"

begin "edit the left side and save it with Ctrl+S"
click 300 286
key End
# A line break taken back first, with Undo of the editor's context menu
# (a compare tab is no editor tab, so Ctrl+Z is not bound there): its filler
# on the right goes with it, and the save below shows no extra line.
key Return
click 300 310 3
shoot compare-context-menu
click 334 371  # Undo
type_text " X1"
key ctrl+s
wait_for 10 grep -q '^O3000 (COMPARE) X1$' "$cmp_left" || fail "left.nc does not hold the edit"
ok "left.nc on disk holds the typed text (grep)"
cmp -s "$cmp_right" "$work/right.before" || fail "right.nc was written when the left side was saved"
ok "right.nc unchanged on disk (cmp)"
[[ "$(grep -c '' "$cmp_left")" == "$(grep -c '' "$work/left.before")" ]] || fail "left.nc gained or lost lines (fillers saved?)"
ok "left.nc has as many lines as before: the undone line break and no filler line were written"
shoot compare-saved
kill_program

begin "the compare tab in the dark theme"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program compare "$cmp_left" "$cmp_right"
expect_title "left.nc - right.nc - Veltra Edit" 20
sleep 1
shoot compare-dark
mean="$(convert "$last_shot" -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the window is not dark (mean grey $mean)"
ok "the window is dark (mean grey $mean)"

begin "compare two files chosen in the compare dialog"
cp "$work/left.before" "$files/base.nc"
click 602 88
sleep 1
shoot compare-dialog-dark
# Each Browse shows the open picker; the path is typed into its name field.
pick_in_dialog() {
  click "$1" "$2"
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^(Open|Open File)$' >/dev/null 2>&1" ||
    fail "no open picker within 10 s"
  xdotool type --delay 30 "$3" || fail "xdotool type"
  key Return
  sleep 1
}
pick_in_dialog 786 353 "$files/base.nc"
pick_in_dialog 786 450 "$cmp_right"
shoot compare-dialog-chosen
click 725 546
expect_title "base.nc - right.nc - Veltra Edit" 20
shoot compare-from-dialog-dark
cmp -s "$files/base.nc" "$work/left.before" || fail "base.nc was written by comparing"
ok "base.nc unchanged on disk (cmp)"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# --- the status bar follows the caret ------------------------------------------

# Twenty numbered lines; the right copy lacks line 5, so from row 6 on the
# right side's file lines are one behind the rows.
del_left="$files/lines.nc"
del_right="$files/lines-less.nc"
for i in $(seq 1 20); do printf 'N%d G01 X%d\n' $((i * 10)) "$i"; done >"$del_left"
sed '5d' "$del_left" >"$del_right"

# The position cell of the last screenshot, cropped from its left separator
# (the first pixel of another colour than the bar in the row above the
# texts), into $1: the same text gives the same pixels in any tab.
# The x of every separator of the status bar in the last screenshot.
separator_xs() {
  local row background
  row="$(convert "$last_shot" -crop 1100x1+0+776 +repage txt:- 2>/dev/null | awk -F'[,: ]+' 'NR > 1 { print $1, $NF }')"
  background="$(echo "$row" | awk '{ print $2 }' | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }')"
  echo "$row" | awk -v bg="$background" '$2 != bg { print $1 }'
}
position_cell() {
  local x
  x="$(separator_xs | head -n1)"
  [[ -n "$x" ]] || fail "no cell in the status bar of $last_shot"
  convert "$last_shot" -crop "100x20+$((x + 2))+777" +repage "$1" || fail "cropping the position cell"
}
status_separators() { separator_xs | wc -l; }
same_cell() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
# The caret to the first row of the pane under $1 $2, then $3 rows down.
caret_down() {
  click "$1" "$2"
  key ctrl+Home
  local k
  for ((k = 0; k < $3; k++)); do key Down; done
  sleep 0.5
}

begin "the status bar of an editor tab: the references 12:1 and 13:1"
start_program "$del_right"
expect_title "lines-less.nc - Veltra Edit" 20
caret_down 600 700 11
shoot status-editor-line-12
position_cell "$work/cell-12.png"
key Down
sleep 0.5
shoot status-editor-line-13
position_cell "$work/cell-13.png"
((($(same_cell "$work/cell-12.png" "$work/cell-13.png")) > 10)) || fail "the cells of 12:1 and 13:1 do not differ"
ok "the position cells of line 12 and line 13 of an editor tab differ (compare -metric AE)"
kill_program

begin "the status bar of a compare tab counts the focused side's file lines, light"
start_program compare "$del_left" "$del_right"
expect_title "lines.nc - lines-less.nc - Veltra Edit" 20
sleep 1
# Row 13 of the panes: line 12 of the right file (a filler stands for its
# line 5), line 13 of the left one.
caret_down 850 286 12
shoot compare-status-right-light
(($(status_separators) == 2)) || fail "the compare tab's status bar has $(status_separators) separators, not the position cell's 2"
ok "the compare tab's status bar shows the position cell alone (2 separators in the row above its texts)"
position_cell "$work/cell-right.png"
diff_12="$(same_cell "$work/cell-12.png" "$work/cell-right.png")"
((diff_12 == 0)) || fail "below the deletion the right side's cell is not the editor's 12:1 ($diff_12 pixels differ)"
ok "below the deletion the right side reads 12:1 as the editor tab on line 12 ($diff_12 pixels differ), not 13:1"
caret_down 300 286 12
shoot compare-status-left-light
position_cell "$work/cell-left.png"
diff_13="$(same_cell "$work/cell-13.png" "$work/cell-left.png")"
((diff_13 == 0)) || fail "on the same row the left side's cell is not the editor's 13:1 ($diff_13 pixels differ)"
ok "on the same row the left side reads 13:1 ($diff_13 pixels differ from the editor tab's line 13)"
kill_program

begin "the status bar of a compare tab, dark"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program compare "$del_left" "$del_right"
expect_title "lines.nc - lines-less.nc - Veltra Edit" 20
sleep 1
caret_down 850 286 12
shoot compare-status-right-dark
(($(status_separators) == 2)) || fail "the dark compare tab's status bar has $(status_separators) separators"
ok "the dark compare tab's status bar shows the position cell alone (2 separators)"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# --- typing into fillers -------------------------------------------------------

# The digits of a pane's gutter over the first four rows, black on white
# whatever the row's mark: $1 the pane's gutter left edge, $2 the file.
gutter_digits() { convert "$last_shot" -crop "18x112+$1+272" +repage -colorspace Gray -threshold 70% "$2" || fail "cropping a gutter"; }

fill_left="$files/abc.nc"
fill_right="$files/ac.nc"
printf 'N10 A\nN20 B\nN30 C\n' >"$fill_left"
printf 'N10 A\nN30 C\n' >"$fill_right"

begin "type into the right side's filler: its gutter counts the new line at once"
# What the right gutter shows for 1 2 3 4: the same pair with the line
# already in the right file.
printf 'N10 A\nX\nN30 C\n' >"$files/aXc.nc"
start_program compare "$fill_left" "$files/aXc.nc"
expect_title "abc.nc - aXc.nc - Veltra Edit" 20
sleep 1
click 850 314
key End
shoot compare-filler-reference
gutter_digits 519 "$work/gutter-reference.png"
kill_program
start_program compare "$fill_left" "$fill_right"
expect_title "abc.nc - ac.nc - Veltra Edit" 20
sleep 1
shoot compare-filler-before
gutter_digits 519 "$work/gutter-before.png"
before="$(same_cell "$work/gutter-reference.png" "$work/gutter-before.png")"
((before > 50)) || fail "before typing, the right gutter (1 - 2 3) reads as 1 2 3 4: $before pixels differ"
ok "before typing the right gutter differs from 1 2 3 4 ($before pixels): no number beside its filler"
click 850 314
type_text "X"
shoot compare-filler-typed
gutter_digits 519 "$work/gutter-typed.png"
after="$(same_cell "$work/gutter-reference.png" "$work/gutter-typed.png")"
((after == 0)) || fail "after typing into the filler the right gutter does not read 1 2 3 4 ($after pixels differ)"
ok "after typing into the filler the right gutter reads 1 2 3 4 ($after pixels differ from the reference)"
kill_program

redo_left="$files/five.nc"
redo_right="$files/two.nc"
printf 'N10 A\nN20 B\nN30 C\nN40 D\nN50 E\n' >"$redo_left"
printf 'N10 A\nN50 E\n' >"$redo_right"
cp "$redo_left" "$work/five.before"

begin "a line typed into the third filler, undone, the tab left and shown again, redone and saved"
start_program compare "$redo_left" "$redo_right"
expect_title "five.nc - two.nc - Veltra Edit" 20
sleep 1
click 850 370  # the third of the three fillers; the text goes to the first
type_text "N25 X1"
shoot compare-redo-typed
click 850 314 3
click 884 375  # Undo
shoot compare-redo-undone
click 17 168   # the home tab
sleep 1
click 100 168  # the compare tab again: its fillers go and come back
sleep 2
shoot compare-redo-back
click 850 314 3
shoot compare-redo-menu
click 884 410  # Redo
shoot compare-redo-redone
key ctrl+s
wait_for 10 grep -q '^N25 X1$' "$redo_right" || fail "two.nc does not hold the redone line"
[[ "$(text_of "$redo_right")" == "$(printf 'N10 A\nN25 X1\nN50 E')" ]] ||
  fail "two.nc holds '$(od -c "$redo_right" | head -3)', not the lines N10 A, N25 X1, N50 E"
ok "two.nc on disk holds N10 A, N25 X1, N50 E: the redone line is a line of its own, not joined to N50 E"
cmp -s "$redo_left" "$work/five.before" || fail "five.nc was written when the right side was saved"
ok "five.nc unchanged on disk (cmp)"
kill_program

# --- a file that cannot be read -------------------------------------------------

begin "compare an unreadable file from the command line: the error, no tab"
app_log="$app_folder/logs/latest.log"
# A file nobody may read; the superuser reads any mode, so it gets a
# write-only file of the kernel, which refuses reading to everyone.
unreadable="$files/locked.nc"
cp "$cmp_left" "$unreadable"
chmod 000 "$unreadable"
if head -c1 "$unreadable" >/dev/null 2>&1; then
  unreadable=/sys/bus/pci/rescan
  [[ -f "$unreadable" ]] && ! head -c1 "$unreadable" >/dev/null 2>&1 ||
    fail "no unreadable file for this user"
fi
reason="$(head -c1 "$unreadable" 2>&1 >/dev/null | sed 's/.*: //')"
start_program compare "$unreadable" "$cmp_right"
wait_for 20 grep -qF "failed: $unreadable: $reason" "$app_log" ||
  fail "no failure '$unreadable: $reason' in $app_log"
ok "the command line failed with the file system's reason '$unreadable: $reason' (application log)"
shoot compare-unreadable-error
[[ "$(title)" == "Veltra Edit" ]] || fail "a tab opened: the window title is '$(title)'"
ok "no comparison tab: the window title is still 'Veltra Edit'"
with_dialog="$last_shot"
key Escape
shoot compare-unreadable-closed
gone="$(changed_pixels "$with_dialog" "$last_shot" 1100 700 0 100)"
((gone > 2000)) || fail "no error dialog was shown ($gone pixels changed when Escape closed it)"
ok "the error dialog was shown and Escape closed it ($gone pixels changed)"
[[ "$(title)" == "Veltra Edit" ]] || fail "a tab opened after the error: '$(title)'"
ok "still no tab after the error dialog closed (window title)"
kill_program
chmod 644 "$files/locked.nc"
rm -f "$files/locked.nc"

# --- a long comparison ----------------------------------------------------------

# Two large programs with a few differences spread over them: comparing
# them takes long enough for the waiting page to be seen and cancelled.
big_left="$work/big-left.nc"
big_right="$work/big-right.nc"
awk 'BEGIN { print "O3100 (LARGE)"; for (i = 1; i <= 2000000; i++) printf "N%d G01 X%d.%03d Y%d Z-1\n", i, i % 977, i % 1000, i % 613; print "M30" }' >"$big_left" ||
  fail "writing big-left.nc"
# One line in four changed: each is a block of its own to refine and to
# mark, so the comparison lasts some seconds, long enough to be seen and
# cancelled (one in ten now compares within two seconds on eight cores).
awk 'NR % 4 == 2 { print "N0 G00 Z50 (CHANGED)"; next } { print }' "$big_left" >"$big_right" ||
  fail "writing big-right.nc"
cp "$big_left" "$work/big-left.before"
cp "$big_right" "$work/big-right.before"

# The comparison that opens the tab runs behind the loading tab; the tab's
# own waiting page shows when it compares again, as it does each time it is
# activated: the home tab and back.
grab() { xwd -root -silent | convert xwd:- -crop 1100x800+0+0 +repage "$1"; }
# The waiting page: no text where the left pane draws its lines, and the
# ring, the progress and the Cancel button in the middle.
is_waiting_page() {
  local pane middle
  pane="$(convert "$1" -crop 300x300+20+300 -format '%[fx:standard_deviation]' info:)"
  middle="$(convert "$1" -crop 200x120+427+430 -format '%[fx:standard_deviation]' info:)"
  awk -v p="$pane" -v m="$middle" 'BEGIN { exit !(p < 0.01 && m > 0.05) }'
}
waiting_now() { grab "$work/now.png" && is_waiting_page "$work/now.png"; }
waiting_gone() { ! waiting_now; }
# The frame waiting_now just read, kept as the step's screenshot: the
# comparison may end within the time shoot lets the screen settle.
keep_grab() {
  shots=$((shots + 1))
  local name
  name="$(printf '%02d-%s.png' "$shots" "$1")"
  cp "$work/now.png" "$out/$name" || fail "keeping the frame read"
  log "      screenshot $out/$name"
  last_shot="$out/$name"
}
compare_big_again() {
  start_program compare "$big_left" "$big_right"
  expect_title "big-left.nc - big-right.nc - Veltra Edit" 60
  # The loading tab gives way to the compared tab: its status text is drawn.
  wait_for 60 bash -c "xwd -root -silent | convert xwd:- -crop 300x16+0+777 -format '%[fx:standard_deviation]' info: | awk '{ exit !(\$1 > 0.05) }'" ||
    fail "the first comparison of the large programs did not end within 60 s"
  sleep 0.5
  grab "$work/compared.png"
  click 17 168
  sleep 0.5
  click 100 168
  wait_for 10 waiting_now || fail "no waiting page while the large programs are compared again"
}

# cancel_and_check SHOT WHERE: presses Cancel on the waiting page, waits for
# it to go and checks that the tab did not compare again, that the update
# banner shows and that neither large file was written.
cancel_and_check() {
  click 527 519
  wait_for 10 waiting_gone ||
    fail "Cancel $2 did not end the comparison within 10 s"
  sleep 1
  shoot "$1"
  is_waiting_page "$last_shot" && fail "the tab compared again after Cancel $2"
  # The banner sits in the tool bar, right of the section buttons, where the
  # completed comparison draws nothing.
  local banner
  banner="$(changed_pixels "$work/compared.png" "$last_shot" 500 30 560 195)"
  ((banner > 300)) || fail "no update banner in the tool bar after Cancel $2 ($banner pixels changed)"
  ok "after Cancel $2 the tab shows \"A comparison update is available\" ($banner pixels changed in the tool bar) and does not compare again"
  cmp -s "$big_left" "$work/big-left.before" || fail "big-left.nc was written by the cancelled comparison"
  cmp -s "$big_right" "$work/big-right.before" || fail "big-right.nc was written by the cancelled comparison"
  ok "both large files unchanged on disk (cmp)"
}

begin "the waiting page of a long comparison, light"
compare_big_again
keep_grab compare-waiting-light
is_waiting_page "$last_shot" || fail "the comparison ended before the waiting page was shot"
ok "ring, progress and Cancel shown while comparing (plain band above, button at 527,519)"
wait_for 60 waiting_gone ||
  fail "the comparison did not end within 60 s"
ok "the waiting page gives way to the compared panes"

# The documents changed since they were compared: once the user closes
# without saving, the tab cleans their two million rows on workers and
# goes.
begin "close the large compare tab after an edit, without saving"
click 300 400
key Return
sleep 0.5
shoot compare-big-edited
key ctrl+w
sleep 1
shoot compare-big-save-question
asked="$(changed_pixels "$work/compared.png" "$last_shot" 400 200 350 320)"
((asked > 2000)) || fail "no save question when the edited tab was closed ($asked pixels changed)"
ok "closing the edited tab asks whether to save ($asked pixels changed where the dialog stands)"
click 548 495
expect_title "Veltra Edit" 20
shoot compare-big-closed
cmp -s "$big_left" "$work/big-left.before" || fail "big-left.nc was written though closed without saving"
cmp -s "$big_right" "$work/big-right.before" || fail "big-right.nc was written though closed without saving"
ok "the tab closed (title 'Veltra Edit') and both large files are unchanged on disk (cmp)"
kill_program

# The first comparison runs behind the compare feature's loading tab, which
# shows the same ring, progress and Cancel as the tab's own waiting page.
begin "cancel the first comparison in its loading tab, light"
start_program compare "$big_left" "$big_right"
expect_title "big-left.nc - big-right.nc - Veltra Edit" 60
wait_for 30 waiting_now || fail "no loading tab with the comparison's progress"
keep_grab compare-loading-light
is_waiting_page "$last_shot" || fail "the first comparison ended before the loading tab was shot"
ok "the loading tab shows the ring, the progress and Cancel"
cancel_and_check compare-loading-cancelled-light "in the loading tab"
kill_program

begin "cancel a long comparison, dark"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
compare_big_again
keep_grab compare-waiting-dark
is_waiting_page "$last_shot" || fail "the comparison ended before the waiting page was shot"
# Cancel while the comparison still runs; the kept frame is read after.
waiting_shot="$last_shot"
cancel_and_check compare-cancelled-dark "on the waiting page"
mean="$(convert "$waiting_shot" -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the waiting page is not dark (mean grey $mean)"
ok "the waiting page is dark (mean grey $mean)"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
rm -f "$big_left" "$big_right" "$work/big-left.before" "$work/big-right.before"

# --- the image viewer ----------------------------------------------------------

begin "open a PNG and a WebP in image tabs"
convert -size 320x200 gradient:'#d02020'-'#2040d0' "$files/gradient.png" || fail "convert png"
convert -size 320x200 gradient:'#20a040'-'#f0d020' "$files/gradient.webp" || fail "convert webp"
start_program "$files/gradient.png"
expect_title "gradient.png - Veltra Edit" 20
shoot image-png-light
# The image is drawn centred: its middle row holds red-to-blue pixels, not
# the window's grey.
red="$(convert "$last_shot" -crop 1x1+420+395 -format '%[fx:int(255*p.r)]' info:)"
((red > 160)) || fail "no image drawn in the middle of the tab (red $red)"
ok "the PNG is drawn in the tab (pixel red $red at 420,395, the top of the gradient)"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program "$files/gradient.webp"
expect_title "gradient.webp - Veltra Edit" 20
shoot image-webp-dark
green="$(convert "$last_shot" -crop 1x1+550+475 -format '%[fx:int(255*p.g)]' info:)"
((green > 100)) || fail "the WebP is not drawn (green $green)"
ok "the WebP is decoded and drawn (pixel green $green at 550,475)"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
