# A mistake in a template's code, as a user makes one: a division by zero
# typed into the template tab, then the stored template placed with File >
# New program. The evaluation throws on a worker of the program's own
# process: the window must stay up, say where the mistake is, and keep an
# unsaved edit of another tab. Light, then dark. Sourced by drive.sh after
# the workbench steps.

app_log="$app_folder/logs/latest.log"
printf 'O4000\nM30\n' >"$files/keep.anc"

# The status bar of the template tab, read off the screen (red,green,blue).
template_status_rgb() {
  xwd -root -silent | convert xwd:- -crop 1x1+400+700 -format '%[fx:int(255*p.r)],%[fx:int(255*p.g)],%[fx:int(255*p.b)]' info:
}
template_status_warns() {
  local r g b
  IFS=, read -r r g b <<<"$(template_status_rgb)"
  ((r >= g && r > b + 20))
}

for theme in light dark; do
  sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"'"$theme"'"/' "$settings"
  rm -rf "$app_folder/templates"

  begin "$theme: an unsaved edit, then a template whose code divides by zero"
  start_program "$files/keep.anc"
  expect_title "keep.anc - Veltra Edit" 20
  focus_editor
  key ctrl+Home
  type_text "G0 X1 "
  expect_text 'G0 X1 O4000
M30' "an unsaved edit at the start of the program"
  click 345 16  # the Tools ribbon
  click 876 90  # Create a program
  sleep 1
  click 680 367
  xdotool type --delay 20 "div_zero" || fail "xdotool type"
  key Tab
  xdotool type --delay 20 "Division" || fail "xdotool type"
  sleep 0.5
  click 704 517  # Save
  expect_title "Division - Veltra Edit"
  # Line 2, after a first line that evaluates, so that the place shown is
  # the mistake's own.
  printf 'O4001\nG1 X{{ 1/0 }}\n' | xclip -selection clipboard -loops 1 -quiet >/dev/null 2>&1 &
  sleep 0.3
  click 300 400
  key ctrl+a
  key ctrl+v
  wait_for 10 template_status_warns || fail "the template tab's status shows no warning ($(template_status_rgb))"
  shoot "template-error-tab-$theme"
  running || fail "the program ended when the template failed"
  ok "the program is still running; the template tab's status bar warns (pixel $(template_status_rgb))"
  key ctrl+s
  wait_for 10 bash -c "ls '$app_folder/templates'/*.veltratl >/dev/null 2>&1" || fail "the template was not stored"
  ok "the template is stored ($app_folder/templates)"

  begin "$theme: File > New program with it: an error toast with the line and column, the window stays"
  lines_before="$(wc -l <"$app_log")"
  click 168 16  # the File ribbon
  click 696 88  # New program
  sleep 1
  click 630 295  # Division, the only template
  sleep 1
  shoot "template-error-insert-$theme"
  click 736 590  # Insert
  wait_for 10 bash -c "tail -n +$((lines_before + 1)) '$app_log' | grep -q 'could not be placed: division by zero (line 2, column 9)'" ||
    fail "no 'division by zero (line 2, column 9)' in $app_log: $(tail -n 5 "$app_log")"
  ok "the failure was reported with its place: 'division by zero (line 2, column 9)' (application log)"
  shoot "template-error-toast-$theme"
  running || fail "the program ended when the template failed to place"
  expect_title "Division - Veltra Edit"
  ok "the program is still running and no tab was opened for it (window title)"

  begin "$theme: the other tab still holds its unsaved edit"
  click 120 168  # the program's tab, the first
  expect_title "keep.anc - Veltra Edit"
  focus_editor
  expect_text 'G0 X1 O4000
M30' "the unsaved edit typed before the template failed"
  kill_program
done
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
