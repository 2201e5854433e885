# Templates and macros: importing a template file, the template library pane,
# the template tab with its variables, the insert dialog evaluating into a
# new editor tab, and a macro of several actions run from the Macros pane.
# Sourced by drive.sh after the workbench steps.

templates="$app_folder/templates"
# The workbench steps may have left the dark theme in place.
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"light"/' "$settings"
# A program template with one variable of each type.
cat >"$files/cycles.veltratl" <<'TPL'
{"type":"program","id":"pocket_cycle","name":"Pocket cycle","variables":[{"name":"title","description":"Program title","type":"text","defaultValue":"POCKET","required":true,"value":"POCKET","enumValues":null,"min":null,"max":null},{"name":"tool","description":"Tool number","type":"int","defaultValue":"3","required":false,"value":"3","enumValues":null,"min":1.0,"max":99.0},{"name":"depth","description":"Depth","type":"double","defaultValue":"2.5","required":false,"value":"2.5","enumValues":null,"min":null,"max":null},{"name":"coolant","description":"Coolant","type":"bool","defaultValue":"true","required":false,"value":"true","enumValues":null,"min":null,"max":null}],"code":"%\nO1000 ({{ title }})\nT{{ tool }} M6\n{% if coolant %}M8{% endif %}\n{% for i in range(3) %}\nG1 Z-{{ depth * (i + 1) }}\n{% endfor %}\nM30\n%"}
TPL

begin "opening a template file asks to import it and imports it"
start_program "$files/cycles.veltratl"
sleep 2
shoot template-import-question
click 736 491  # Yes
wait_for 10 bash -c "ls '$templates'/*.veltratl >/dev/null 2>&1" || fail "no template file in $templates"
grep -q '"id":"pocket_cycle"' "$templates"/*.veltratl || fail "the imported file is not the template"
ok "the template is stored in $templates (file on disk)"
expect_title "Veltra Edit"
ok "the template file did not open as text (window title)"

begin "the template library pane lists it; its row opens the template tab"
click 1077 221  # the template library: after the four G-code panes
sleep 1
shoot template-library
click 860 146
expect_title "Pocket cycle - Veltra Edit"
sleep 2
shoot template-tab-light

begin "New program: choose the template, fill its variables, evaluate into a new tab"
click 1077 221  # the library pane closes: the ribbon has its width again
sleep 1
click 696 88  # New program
sleep 1
shoot insert-dialog-list
click 630 295
sleep 1
shoot variables-form-light
click 736 590  # Insert
wait_for 15 bash -c "! xdotool getwindowname $win | grep -qx 'Pocket cycle - Veltra Edit'" ||
  fail "no new tab became active after Insert"
ok "a new tab is active: '$(title)' (window title)"
sleep 1
shoot evaluated-program
kill_program

begin "a macro of several actions runs from the Macros pane; one naming a missing file stops at once"
printf 'O3000\nM30\n' >"$files/macro.anc"
cat >"$app_folder/macros.json" <<JSON
{"macros":[{"name":"Open and close","description":"open a program, then close it","color":"#ff0078d4","actions":[{"type":"open","path":"$files/macro.anc"},{"type":"close","closeAll":false,"askForSave":false}]},{"name":"Broken","description":"","color":"#fff7630c","actions":[{"type":"open","path":"$files/macro.anc"},{"type":"open","path":"$files/gone.anc"}]}]}
JSON
start_program
sleep 2
click 1077 261  # the Macros pane, the last
sleep 1
shoot macro-pane
click 905 105  # Open and close
wait_for 10 grep -q "$files/macro.anc" "$app_folder/recent.json" || fail "the macro did not open macro.anc"
ok "the open action opened macro.anc (recent.json)"
expect_title "Veltra Edit"
ok "the close action closed it again (window title)"
shoot macro-success
sleep 1
click 905 154  # Broken: its second file does not exist
sleep 1
expect_title "Veltra Edit"
ok "the broken macro opened nothing before it stopped (window title)"
shoot macro-failed
kill_program

begin "dark theme: the template tab, the variables form and the macro settings"
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"dark"/' "$settings"
start_program
sleep 2
click 1077 221  # the template library: after the four G-code panes
sleep 1
click 860 146
expect_title "Pocket cycle - Veltra Edit"
sleep 2
shoot template-tab-dark
mean="$(convert "$last_shot" -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the template tab is not dark (mean grey $mean)"
ok "the template tab is dark (mean grey $mean)"
click 1077 221  # the library pane closes: the ribbon has its width again
sleep 1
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
click 24 413  # the Macros page, after Direct Comm and Simulation 2D
sleep 1
shoot macro-settings-dark
click 600 258  # edit "Open and close"
sleep 1
shoot macro-dialog-dark
kill_program
sed -i -E 's/"brightness":"[a-z]+"/"brightness":"light"/' "$settings"
