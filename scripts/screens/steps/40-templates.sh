# Templates and macros, made the way a user makes them: a program template
# created in its dialog with one variable of each type and its code typed
# into the template tab, saved; the variables form filled and evaluated into
# a new editor tab; an abort and a time-out of the evaluation; a macro of
# several actions recorded in the macro dialog, run from the Macros pane and
# then broken by removing a file it opens. Sourced by drive.sh after the
# workbench steps.

templates="$app_folder/templates"
app_log="$app_folder/logs/latest.log"
# The workbench steps may have left the dark theme in place.
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"

# Presses the filled button of a dialog once it is enabled (blue, not grey).
button_enabled() {
  shoot "$3"
  local r
  r="$(convert "$last_shot" -crop 1x1+"$1"+"$2" -format '%[fx:int(255*p.r)]' info:)"
  ((r < 120))
}

# The variable dialog: name, description, the type (Down presses in its
# list: 0 text, 1 integer, 2 real number, 3 boolean); the typed inputs are
# filled by the caller, which then presses Save.
variable_dialog() {
  click 1033 212  # the add button of the Variables column
  sleep 1
  click 638 206
  xdotool type --delay 20 "$1" || fail "xdotool type"
  key Tab
  xdotool type --delay 20 "$2" || fail "xdotool type"
  key Tab
  local i
  for ((i = 0; i < $3; i++)); do key Down; done
  sleep 0.5
}

begin "Tools > Create a program: the create dialog checks the identifier, then opens the template tab"
start_program
sleep 1
click 345 16  # the Tools ribbon
click 876 90  # Create a program
sleep 1
click 680 367
xdotool type --delay 20 "Pocket 1" || fail "xdotool type"
sleep 0.5
button_enabled 704 517 template-create-refused && fail "Save is enabled for the identifier 'Pocket 1'"
ok "Save stays disabled for the identifier 'Pocket 1' (grey button pixel; the lower-case message shows)"
key ctrl+a
xdotool type --delay 20 "pocket_cycle" || fail "xdotool type"
key Tab
xdotool type --delay 20 "Pocket cycle" || fail "xdotool type"
sleep 0.5
button_enabled 704 517 template-create-dialog || fail "Save is disabled for pocket_cycle / Pocket cycle"
click 704 517
expect_title "Pocket cycle - Veltra Edit"

begin "the variable dialog makes one variable of each type; a default above the maximum is refused"
variable_dialog title "Program title" 0
key Tab  # from the type to the default value
xdotool type --delay 20 "POCKET" || fail "xdotool type"
click 674 687  # Save
sleep 1
variable_dialog tool "Tool number" 1
click 630 424
xdotool type --delay 30 "120" || fail "xdotool type"
click 630 504
xdotool type --delay 30 "1" || fail "xdotool type"
click 630 589
xdotool type --delay 30 "99" || fail "xdotool type"
sleep 0.5
button_enabled 640 695 variable-dialog-refused && fail "Save is enabled for a default of 120 above the maximum 99"
ok "Save stays disabled for the default 120 above the maximum 99 (grey button pixel)"
click 630 424
key ctrl+a
xdotool type --delay 30 "3" || fail "xdotool type"
sleep 0.5
button_enabled 640 695 variable-dialog-int || fail "Save is disabled for 3 within 1..99"
click 674 687
sleep 1
variable_dialog depth "Depth" 2
# The program's numbers are Swiss French: the decimal comma.
click 630 424
xdotool type --delay 30 "2,5" || fail "xdotool type"
click 630 504
xdotool type --delay 30 "0,5" || fail "xdotool type"
click 630 589
xdotool type --delay 30 "600" || fail "xdotool type"
click 674 687
sleep 1
variable_dialog coolant "Coolant" 3
click 743 416  # the default switch: on
click 674 687
sleep 1

begin "the code typed into the template tab compiles live; Ctrl+S stores the template"
# An abort for a tool number above 90 and a run far beyond any time-out for
# a depth above 100, so that the form can trigger both.
tpl_code='%
O1000 ({{ title }})
T{{ tool }} M6
{% if tool > 90 %}{{ abort("tool " ~ tool ~ " is not in the magazine") }}{% endif %}
{% if depth > 100 %}{% for i in range(100000) %}{% for j in range(100000) %}{% endfor %}{% endfor %}{% endif %}
{% if coolant %}M8{% endif %}
{% for i in range(3) %}
G1 Z-{{ depth * (i + 1) }}
{% endfor %}
M30
%'
printf '%s' "$tpl_code" | xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &
sleep 0.3
click 300 400
key ctrl+v
sleep 2
shoot template-tab-light
# The status bar is the success bar (green) once the code has compiled.
g="$(convert "$last_shot" -crop 1x1+400+740 -format '%[fx:int(255*p.g)],%[fx:int(255*p.r)]' info:)"
((${g%,*} > ${g#*,} + 10)) || fail "the status bar is not green (g,r $g)"
ok "the live preview reports success (green status bar, pixel g,r $g)"
key ctrl+s
wait_for 10 bash -c "ls '$templates'/*.veltratl >/dev/null 2>&1" || fail "no template file in $templates after Ctrl+S"
stored="$(cat "$templates"/*.veltratl)"
for want in '"id":"pocket_cycle"' '"name":"title","description":"Program title","type":"text","defaultValue":"POCKET"' \
  '"name":"tool","description":"Tool number","type":"int","defaultValue":"3"' '"min":1.0,"max":99.0' \
  '"name":"depth","description":"Depth","type":"double","defaultValue":"2.5"' '"min":0.5,"max":600.0' \
  '"name":"coolant","description":"Coolant","type":"bool","defaultValue":"true"' 'G1 Z-{{ depth * (i + 1) }}'; do
  [[ "$stored" == *"$want"* ]] || fail "the stored template lacks $want: $stored"
done
ok "the stored template holds the four typed variables, their bounds and the code ($templates)"

begin "File > New program: fill the variables form, evaluate into a new editor tab"
click 168 16  # the File ribbon
click 696 88  # New program
sleep 1
shoot insert-dialog-list
click 630 295  # Pocket cycle
sleep 1
# The inputs in the order of the variables: title, tool, depth, coolant.
click 700 305
key ctrl+a
xdotool type --delay 30 "BORE" || fail "xdotool type"
click 690 372
key ctrl+a
xdotool type --delay 30 "7" || fail "xdotool type"
click 690 435
key ctrl+a
xdotool type --delay 30 "1,5" || fail "xdotool type"
click 805 497  # coolant: off
shoot variables-form-light
click 736 590  # Insert
expect_title "New - Veltra Edit" 15
expect_text '%
O1000 (BORE)
T7 M6
G1 Z-1.5
G1 Z-3.0
G1 Z-4.5
M30
%' "the program evaluated with tool 7, depth 1.5, no coolant, title BORE"
shoot evaluated-program

begin "an abort in the template ends in an error toast and opens nothing"
click 696 88
sleep 1
click 630 295
sleep 1
click 690 372
key ctrl+a
xdotool type --delay 30 "95" || fail "xdotool type"
click 736 590
wait_for 10 grep -q "could not be placed: Interruption: tool 95 is not in the magazine" "$app_log" ||
  fail "no abort reported in $app_log"
ok "the abort's reason was reported (application log)"
expect_title "New - Veltra Edit"
ok "no tab was opened for it (window title)"
shoot template-abort-toast

begin "an evaluation that runs too long shows its progress and stops at the time-out"
click 696 88
sleep 1
click 630 295
sleep 1
click 690 435
key ctrl+a
xdotool type --delay 30 "500" || fail "xdotool type"
click 736 590
shoot template-evaluating
wait_for 20 grep -q "could not be placed: timed out" "$app_log" || fail "no time-out reported in $app_log"
ok "the evaluation stopped with 'timed out' (application log)"
expect_title "New - Veltra Edit"
ok "no tab was opened for it (window title)"
shoot template-timeout-toast

begin "the template tab's live preview stops a never-ending code at its time-out and goes on working"
click 121 169  # the Pocket cycle tab
expect_title "Pocket cycle - Veltra Edit"
# The colour of the status bar, read off the screen (red,green,blue).
status_rgb() {
  xwd -root -silent | convert xwd:- -crop 1x1+400+700 -format '%[fx:int(255*p.r)],%[fx:int(255*p.g)],%[fx:int(255*p.b)]' info:
}
is_green() { local c; c="$(status_rgb)"; IFS=, read -r r g b <<<"$c"; ((g > r + 10)); }
is_warning() { local c; c="$(status_rgb)"; IFS=, read -r r g b <<<"$c"; ((r >= g && r > b + 20)); }
click 300 600
key ctrl+End
printf '\n{%% for i in range(100000) %%}{%% for j in range(100000) %%}{%% endfor %%}{%% endfor %%}' |
  xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &
sleep 0.3
key ctrl+v
wait_for 15 is_warning || fail "the status bar shows no warning after the time-out ($(status_rgb))"
shoot template-tab-timeout
ok "the preview reports the time-out as a warning (status bar colour $(status_rgb))"
key ctrl+z
wait_for 10 is_green || fail "the preview did not recover after the undo ($(status_rgb))"
ok "undoing the loop compiles again (green status bar, $(status_rgb))"
kill_program

begin "Settings > Macros: record a macro of four actions in the macro dialog"
printf 'O3001\nM30\n' >"$files/first.anc"
printf 'O3002\nM30\n' >"$files/second.anc"
flag="$files/macro-ran.flag"
rm -f "$flag"
start_program
sleep 1
click 840 20
expect_title "Settings - Veltra Edit"
click 66 533  # the Macros page, the last
sleep 1
click 1018 214  # add
sleep 1
click 671 181
xdotool type --delay 20 "Open and close" || fail "xdotool type"
key Tab
xdotool type --delay 20 "two programs, a tool, a close" || fail "xdotool type"
key Tab
key Down Down  # blue
# Each Browse shows the open picker; the path is typed into its name field.
pick() {
  click "$1" "$2"
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^(Open|Open File)$' >/dev/null 2>&1" ||
    fail "no open picker within 10 s"
  xdotool type --delay 20 "$3" || fail "xdotool type"
  key Return
  sleep 1
}
add_action() {
  click 756 317  # Action
  sleep 0.5
  local i
  for ((i = 0; i < $1; i++)); do key Down; done
  key Return
  sleep 0.8
}
add_action 1  # Open
pick 734 416 "$files/first.anc"
add_action 1
pick 734 542 "$files/second.anc"
add_action 2  # Execute: the new card scrolls into view, its "Starts:" line last
click 637 514
xdotool type --delay 20 "$flag" || fail "xdotool type"
click 742 580  # wait for it
pick 722 441 /usr/bin/touch
add_action 5  # Close, the active tab
shoot macro-dialog-light
click 695 697  # Save
wait_for 10 grep -q '"name":"Open and close"' "$app_folder/macros.json" || fail "the macro is not in macros.json"
want='{"name":"Open and close","description":"two programs, a tool, a close","color":"#ff0078d4","actions":[{"type":"open","path":"'"$files"'/first.anc"},{"type":"open","path":"'"$files"'/second.anc"},{"type":"exec","path":"/usr/bin/touch","arguments":"'"$flag"'","wait":true},{"type":"close","closeAll":false,"askForSave":false}]}'
grep -qF "$want" "$app_folder/macros.json" || fail "macros.json is $(cat "$app_folder/macros.json"), expected the macro $want"
ok "macros.json holds the recorded macro, its colour and its four actions in order"

begin "the macro runs from the Macros pane: both files opened, the tool ran, the active tab closed"
click 1077 301  # the Macros pane, the last
sleep 1
shoot macro-pane
click 905 105
# The first run of a macro that starts a program asks once for that command.
sleep 1
shoot macro-approval
key Return
wait_for 10 grep -q "Macro Open and close executed in" "$app_log" || fail "no successful run in $app_log"
ok "the run ended successfully (application log)"
[[ -e "$flag" ]] || fail "the exec action did not run touch"
ok "the exec action ran /usr/bin/touch (file $flag)"
grep -q "$files/second.anc" "$app_folder/recent.json" || fail "second.anc was never opened (recent.json)"
ok "the second open action opened second.anc (recent.json)"
expect_title "first.anc - Veltra Edit"
ok "the close action closed second.anc, first.anc is active (window title)"
shoot macro-success

begin "a macro whose file has gone stops before its first action"
rm -f "$flag" "$files/second.anc"
click 110 169  # the Settings tab: the active tab, so a close would show
sleep 0.5
click 905 105
wait_for 10 grep -q "Macro Open and close failed: Exception: File not found: $files/second.anc" "$app_log" ||
  fail "no 'File not found' failure in $app_log"
ok "the run failed with 'File not found: $files/second.anc' (application log)"
sleep 1
[[ ! -e "$flag" ]] || fail "the tool ran although the macro had stopped"
ok "no action ran: no $flag"
expect_title "Settings - Veltra Edit"
ok "the open tabs stayed as they were (window title)"
shoot macro-failed
kill_program

begin "dark theme: the template tab, the variables form and the macro dialog"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program
sleep 1
click 1077 261  # the Template library pane
sleep 1
click 860 146  # Pocket cycle
expect_title "Pocket cycle - Veltra Edit"
sleep 1.5
shoot template-tab-dark
mean="$(convert "$last_shot" -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the template tab is not dark (mean grey $mean)"
ok "the template tab is dark (mean grey $mean)"
click 1077 261  # the pane closes: the ribbon has its width again
sleep 1
click 168 16
click 696 88  # New program
sleep 1
click 630 295
sleep 1
shoot variables-form-dark
click 526 590  # Previous
sleep 0.5
click 526 590  # Cancel
sleep 1
click 840 20
expect_title "Settings - Veltra Edit"
click 66 533
sleep 1
click 900 258  # edit "Open and close"
sleep 1
shoot macro-dialog-dark
mean="$(convert "$last_shot" -crop 400x500+380+150 -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the macro dialog is not dark (mean grey $mean)"
ok "the macro dialog is dark (mean grey $mean)"
key Escape
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
