# shellcheck shell=bash
# The G-code tools on a real milling program: the four analysis panes,
# machine and readable formatting, comment removal, renumbering and number
# removal (each taken back by one undo), and splitting into tabs and into
# files. Then the panes and a dialog again in the dark theme. Sourced by
# drive.sh after the workbench.

mill="$files/mill.anc"
printf '%%\nO1 (FACE)\nT1 M6\nG0 X-10. Y5. S1200 M3\nG1 Z-1. F300\nG1 X50. (CUT  ONE)\nM30\nO2 (DRILL)\nT2 M6\n#100=5\nG81 X10 Y10 Z-#100 R2 F120\nG80\nM30\n%%\n' >"$mill"
mill_text="$(text_of "$mill")"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# The right panel's pane buttons, top to bottom at the window's right edge.
gcode_panes() {
  local theme="$1" name y
  for name in programs stats tools vars; do
    case "$name" in programs) y=62 ;; stats) y=102 ;; tools) y=142 ;; vars) y=182 ;; esac
    click 1077 "$y"
    shoot "gcode-$name-$theme"
    click 1077 "$y"  # closes it again
  done
}
# The main button of the option dialogs sits at the card's bottom right;
# the card is centred, so its height (the rows) gives the button's y.
remove_main=530
# "Open saved files" shows only while saving: the card is one row taller then.
split_button=(656 548)
autosave_switch=(727 341)
split_saving_button=(656 578)
dialog_main() { click 660 "$1"; sleep 0.5; focus_editor; }

begin "G-code: the analysis panes of a milling program"
start_program "$mill"
expect_title "mill.anc - Veltra Edit" 20
sleep 1
gcode_panes light
ok "the programs, statistics, tools and variables panes shown (screenshots)"

begin "G-code: the programs pane goes to a program and copies it"
click 1077 62   # the programs pane
sleep 1         # until it has slid in
click 790 146   # the row of O2: the cursor goes to its header
xdotool mousemove 600 700  # no hover over the rows: the selected row is the cursor's program
shoot gcode-programs-o2-light
read -r r g b <<<"$(convert "$last_shot" -format '%[fx:int(255*p{980,146}.r)] %[fx:int(255*p{980,146}.g)] %[fx:int(255*p{980,146}.b)]' info:)"
((b > r + 60)) || fail "the row of O2 is not shown selected (pixel $r $g $b)"
read -r r g b <<<"$(convert "$last_shot" -format '%[fx:int(255*p{980,100}.r)] %[fx:int(255*p{980,100}.g)] %[fx:int(255*p{980,100}.b)]' info:)"
((r > 200 && b > 200)) || fail "the row of O1 is shown selected (pixel $r $g $b)"
# The editor's current-line band moved from line 1 to line 8 (O2's header).
read -r r g b <<<"$(convert "$last_shot" -format '%[fx:int(255*p{600,400}.r)] %[fx:int(255*p{600,400}.g)] %[fx:int(255*p{600,400}.b)]' info:)"
((r < 252)) || fail "line 8 is not the cursor's line (pixel $r $g $b)"
read -r r g b <<<"$(convert "$last_shot" -format '%[fx:int(255*p{600,204}.r)] %[fx:int(255*p{600,204}.g)] %[fx:int(255*p{600,204}.b)]' info:)"
((r == 255 && g == 255 && b == 255)) || fail "line 1 is still the cursor's line (pixel $r $g $b)"
ok "after the click the row of O2 is the selected one (accent pixel), O1's is not, and the cursor's line band is on line 8"
printf '<no copy>' | xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &
sleep 0.3
click 1034 146  # O2's menu
click 892 230   # Copy
sleep 0.5
got="$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')"
[[ "$got" == "$(printf 'O2 (DRILL)\nT2 M6\n#100=5\nG81 X10 Y10 Z-#100 R2 F120\nG80\nM30\n%%')" ]] ||
  fail "the pane's Copy put on the clipboard: $got"
ok "the row menu's Copy put exactly the lines of O2 on the clipboard"
click 1077 62   # closes the pane again

begin "G-code: machine formatting (Ctrl+Shift+L) and its undo"
focus_editor
key ctrl+shift+l
shoot gcode-machine-dialog-light
dialog_main 607
machine_text="$(printf '%%\nO1 (FACE)\nT1M6\nG0X-10.Y5.S1200M3\nG1Z-1.F300\nG1X50. (CUT  ONE)\nM30\nO2 (DRILL)\nT2M6\n#100=5\nG81X10Y10Z-#100R2F120\nG80\nM30\n%%\n')"
expect_text "$machine_text" "machine formatting"
key ctrl+z
expect_text "$mill_text" "one undo gives back the program"

begin "G-code: readable formatting (Ctrl+Alt+L) is two undo steps, the machine-formatted text first"
key ctrl+alt+l
shoot gcode-readable-dialog-light
dialog_main 517
shoot gcode-readable-done
readable="$(editor_text)"
[[ "$readable" != "$mill_text" ]] || fail "readable formatting changed nothing"
ok "the text changed"
key ctrl+z
expect_text "$machine_text" "the first undo gives back the machine-formatted text"
key ctrl+z
expect_text "$mill_text" "the second undo gives back the program"

begin "G-code: remove comments (Ctrl+Alt+C), keeping the program descriptions"
key ctrl+alt+c
shoot gcode-comments-dialog-light
dialog_main 487
expect_text "$(printf '%%\nO1 (FACE)\nT1 M6\nG0 X-10. Y5. S1200 M3\nG1 Z-1. F300\nG1 X50. \nM30\nO2 (DRILL)\nT2 M6\n#100=5\nG81 X10 Y10 Z-#100 R2 F120\nG80\nM30\n%%\n')" "comment removed"
key ctrl+z
expect_text "$mill_text" "one undo gives back the program"

begin "G-code: renumber (Ctrl+Shift+R), then remove the numbers (Ctrl+Alt+R)"
key ctrl+shift+r
shoot gcode-renumber-dialog-light
dialog_main 658
numbered="$(editor_text)"
grep -qx 'N10 T1 M6' <<<"$numbered" && grep -qx 'N60 T2 M6' <<<"$numbered" || fail "renumbered text is:
$numbered"
ok "editor text read back: blocks numbered N10, N20 … across both programs"
shoot gcode-renumbered
key ctrl+alt+r
shoot gcode-remove-number-dialog-light
dialog_main "$remove_main"
expect_text "$mill_text" "the numbers removed again"
key ctrl+z
key ctrl+z
expect_text "$mill_text" "two undos give back the program"

begin "G-code: split into programs, opened in tabs"
click 278 16  # NC Code
click 876 90  # Split Programs
shoot gcode-split-dialog-light
click "${split_button[@]}"
wait_for 10 title_is "O2.anc - Veltra Edit" || fail "no tab O2.anc (title '$(title)')"
ok "the programs opened in new tabs (window title O2.anc)"
shoot gcode-split-tabs
click 120 168  # back to mill.anc
expect_title "mill.anc - Veltra Edit"

begin "G-code: split into programs, written to files"
click 876 90  # Split Programs (the ribbon still shows NC Code)
click "${autosave_switch[@]}"
shoot gcode-split-autosave-light
click "${split_saving_button[@]}"
wait_for 10 test -s "$files/O1.anc" || fail "O1.anc not written"
[[ "$(cat "$files/O1.anc")" == "$(printf 'O1 (FACE)\nT1 M6\nG0 X-10. Y5. S1200 M3\nG1 Z-1. F300\nG1 X50. (CUT  ONE)\nM30')" ]] ||
  fail "O1.anc holds: $(cat "$files/O1.anc")"
test -s "$files/O2.anc" || fail "O2.anc not written"
ok "O1.anc and O2.anc written beside the program, O1.anc with exactly its lines (file on disk)"

kill_program

begin "G-code: the panes and a dialog in the dark theme"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program "$mill"
expect_title "mill.anc - Veltra Edit" 20
sleep 1
gcode_panes dark
focus_editor
key ctrl+shift+r
shoot gcode-renumber-dialog-dark
click 450 658  # Cancel
focus_editor
expect_text "$mill_text" "cancelling the dialog changed nothing"
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
