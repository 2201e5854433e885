# shellcheck shell=bash
# Serial direct communication through the stand-in's simulated serial line
# (sourced by drive.sh): two serial machines configured on the settings
# page, a reception before anything was sent (its error), the open program
# sent and received back into a new tab, a slow send and a slow reception
# cancelled, and a text with a character the line cannot carry refused;
# every dialog light and dark.
#
# The stand-in paces the line by the baud rate (VELTRA_STANDIN_SERIAL_PACE):
# "Fast" runs at 115200 bauds, "Slow" at 110 bauds (11 bytes a second), slow
# enough to be cancelled.

# Windows-1252, the system code page the program reads first: the byte 80
# is the euro sign, U+20AC, which a serial byte cannot carry.
printf 'O3000\nG1 X50 (50 \x80)\nM30\n' >"$files/euro.anc"

serial_env_before=("${env_vars[@]}")
env_vars+=(VELTRA_STANDIN_SERIAL_PACE=1)

# The serial machines stored in settings.json, one "name port baudRate" a line.
serial_machines() {
  python3 -c 'import json, sys
for m in json.load(open(sys.argv[1]))["directComm"]["machines"]:
    print(m["name"], m["port"], m["baudRate"])' "$settings" 2>/dev/null
}

tools_serial() { click 345 16; click "$1" 90; sleep 1.5; }  # 56 reception, 146 send
serial_start() { click 660 493; }   # the accent button of the send and receive dialogs
serial_cancel() { click 450 497; }  # also where it sits while the progress shows
serial_pick_machine() { click 624 402; sleep 0.6; key "$@" Return; sleep 0.5; }

# Adds a machine on the open Direct Comm page: name, the first port, the
# baud rate picked with the key given (End 115200, Home 110).
serial_lists() { grep -c "serial ports listed" "$app_folder/logs/latest.log" 2>/dev/null; }
add_serial_machine() {
  sleep 1  # the page redraws after a save
  local lists
  lists="$(serial_lists)"
  click 1018 214
  # The server starts and reports its ports: the dialog has its full size
  # only then, and the positions below are those of the full dialog.
  local log="$app_folder/logs/latest.log"
  wait_for 20 bash -c "[[ \$(grep -c 'serial ports listed' '$log' 2>/dev/null) -gt ${lists:-0} ]]" ||
    fail "the machine dialog's port list did not load ($(grep 'serial ports' "$log" | tail -n 1))"
  sleep 0.8  # the dialog takes its new size
  # Under load the dialog can take keys only a while after its ports came:
  # the name is typed until the field reads it back.
  local try
  for try in 1 2 3 4 5; do
    click 620 299
    key ctrl+a
    type_text "$1"
    key ctrl+a
    [[ "$(copied)" == "$1" ]] && break
    ((try == 5)) && fail "the machine dialog did not take the name $1"
    sleep 1
  done
  click 620 371
  sleep 0.6
  key Down Return
  sleep 0.4
  click 620 443
  sleep 0.6
  key "$2" Return
  sleep 0.4
}

begin "serial: configure two machines on the settings page"
start_program "$files/pocket.anc"
expect_title "pocket.anc - Veltra Edit" 20
click 840 20
expect_title "Settings - Veltra Edit"
click 80 373  # Direct Comm, after Synchronization
sleep 0.8
shoot serial-settings-empty-light
add_serial_machine Fast End
shoot serial-config-light
click 737 509  # Advanced configuration
sleep 1
shoot serial-config-advanced-light
click 727 428  # hidden again (the grown dialog has it higher): the values stay, the dialog has its first size
sleep 1
click 656 594  # Save
wait_for 5 bash -c "[[ \"\$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))[\"directComm\"][\"machines\"]))' '$settings')\" == 1 ]]" ||
  fail "the first machine was not stored"
[[ "$(serial_machines)" == "Fast COM1 15" ]] || fail "settings.json holds: $(serial_machines)"
ok "settings.json: Fast on COM1 at 115200 bauds (baudRate 15)"
add_serial_machine Slow Home
click 656 594
wait_for 5 bash -c "[[ \"\$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))[\"directComm\"][\"machines\"]))' '$settings')\" == 2 ]]" ||
  fail "the second machine was not stored"
[[ "$(serial_machines)" == $'Fast COM1 15\nSlow COM1 0' ]] || fail "settings.json holds: $(serial_machines)"
ok "settings.json: then Slow on COM1 at 110 bauds (baudRate 0), in this order"
shoot serial-settings-two-light

begin "serial: a reception before anything was sent reports that no data came"
click 118 168
expect_title "pocket.anc - Veltra Edit"
tools_serial 56
shoot serial-receive-light
serial_start
sleep 1.5
shoot serial-receive-error-light
serial_cancel
sleep 1
expect_title "pocket.anc - Veltra Edit"
ok "Cancel closed the dialog; no tab was opened"

begin "serial: send the open program and receive it back"
tools_serial 146
shoot serial-send-light
serial_start
sleep 1.5
tools_serial 56
serial_start
expect_title "New - Veltra Edit" 15
expect_text "$(text_of "$files/pocket.anc")" "the received program is pocket.anc as sent"
shoot serial-received-light

begin "serial: cancel a slow send"
key ctrl+End
type_text "N999 M0"
tools_serial 146
serial_pick_machine Down  # Slow
serial_start
sleep 2
shoot serial-send-progress-light
serial_cancel
sleep 1
expect_title "New - Veltra Edit"
ok "Cancel closed the send dialog while it ran"
tools_serial 56  # Fast
serial_start
expect_title "New (1) - Veltra Edit" 15
expect_text "$(text_of "$files/pocket.anc")" "received again: pocket.anc, not the cancelled program with N999 M0"
shoot serial-received-after-cancel-light

begin "serial: cancel a slow reception"
tools_serial 56
serial_pick_machine Down  # Slow
serial_start
sleep 2
shoot serial-receive-progress-light
serial_cancel
sleep 1
expect_title "New (1) - Veltra Edit"
ok "Cancel closed the reception dialog while it ran"

begin "serial: a character the line cannot carry is refused"
second_start "$files/euro.anc"
expect_title "euro.anc - Veltra Edit"
tools_serial 146
shoot serial-refused-light
click 791 510  # Ok
sleep 0.8
tools_serial 56  # nothing reached the line: the last program sent is still pocket.anc
serial_start
expect_title "New (2) - Veltra Edit" 15
expect_text "$(text_of "$files/pocket.anc")" "after the refusal the line still holds pocket.anc"
kill_program

begin "serial: the dialogs, dark"
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"dark"/' "$settings"
start_program "$files/pocket.anc"
expect_title "pocket.anc - Veltra Edit" 20
click 840 20
expect_title "Settings - Veltra Edit"
click 80 373  # Direct Comm
sleep 0.8
shoot serial-settings-dark
click 977 273  # edit Fast
sleep 1.5
shoot serial-config-dark
click 737 509
sleep 1
shoot serial-config-advanced-dark
key Escape  # a click outside or Escape: no answer, nothing stored
sleep 0.8
[[ "$(serial_machines)" == $'Fast COM1 15\nSlow COM1 0' ]] || fail "settings.json holds: $(serial_machines)"
ok "leaving the dialog without saving left settings.json as it was"
click 118 168
expect_title "pocket.anc - Veltra Edit"
tools_serial 56
serial_start
sleep 1.5
shoot serial-receive-error-dark
serial_cancel
sleep 1
tools_serial 146
shoot serial-send-dark
serial_pick_machine Down
serial_start
sleep 2
shoot serial-send-progress-dark
serial_cancel
sleep 1
tools_serial 146
serial_start
sleep 1.5
tools_serial 56
shoot serial-receive-dark
serial_pick_machine Down
serial_start
sleep 2
shoot serial-receive-progress-dark
serial_cancel
sleep 1
expect_title "pocket.anc - Veltra Edit"
second_start "$files/euro.anc"
expect_title "euro.anc - Veltra Edit"
tools_serial 146
shoot serial-refused-dark
click 791 510
sleep 0.5
kill_program
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
env_vars=("${serial_env_before[@]}")
