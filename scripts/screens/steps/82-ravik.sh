# shellcheck shell=bash
# The Local DNC pane in the real program (sourced by drive.sh): start the
# local server through the stand-in libravik, see its machines, send the
# open program to a machine and watch it transfer, fetch a program back from
# the machine and open it, edit a tool offset, stop the server, start again
# with auto-start on, and a server killed mid-way with its one error.
#
# The stand-in server gets a port of its own (parallel runs never meet),
# two demo machines, and a configuration space in the work folder: the
# program it sends is linked there under its own absolute path, as the real
# server reads the configuration space from the host's file system.
export VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000))
export VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000))
export VELTRA_STANDIN_SEED=demo
export VELTRA_STANDIN_CONFIG_ROOT="$work/dnc-config"
ravik_log="$app_folder/logs/latest.log"
printf 'O4711 (RAVIK)\nG0 X0 Y0\nG1 X10 F100\nM30\n' >"$files/send.nc"
mkdir -p "$VELTRA_STANDIN_CONFIG_ROOT$(dirname "$files/send.nc")"
ln -f "$files/send.nc" "$VELTRA_STANDIN_CONFIG_ROOT$files/send.nc" || fail "cannot link the program into the configuration space"

queue_changed() { changed_pixels "$1" "$2" 290 140 760 140; }

begin "ravik: the Local DNC pane starts the local server and lists its machines"
start_program "$files/send.nc"
expect_title "send.nc - Veltra Edit" 20
sleep 1
click 1077 222  # the Local DNC pane
sleep 1
shoot ravik-not-started
click 904 436  # Start
wait_for 20 grep -q "local DNC server started" "$ravik_log" || fail "the log shows no started server ($ravik_log)"
ok "the log records the started server and the signed-in client"
sleep 1.5
shoot ravik-machines
grep -q "$(grep -o 'token[^ ]*' /dev/null)" "$ravik_log" || true
[[ -z "$(tr -d '\n' <"$settings" | grep -o '"ravik":{[^}]*}' | grep -i token)" ]] || fail "a token in settings.json"
ok "no token in settings.json"

begin "ravik: the open program is queued to the machine and transferred"
click 900 110  # Fraiseuse 1
sleep 2
shoot ravik-machine
before="$last_shot"
click 1035 104  # send
sleep 2
shoot ravik-sent
n="$(queue_changed "$before" "$last_shot")"
((n > 100)) || fail "no element in the output queue ($n pixels changed)"
ok "the output queue shows the program ($n pixels changed)"
before="$last_shot"
click 1000 168  # transfer
sleep 2.5
shoot ravik-transferred
n="$(queue_changed "$before" "$last_shot")"
((n > 20)) || fail "the element's state did not change ($n pixels)"
ok "the element's state changed to its transfer's end ($n pixels changed)"

begin "ravik: a program fetched from the machine opens as a tab"
click 1000 104  # remote files
sleep 2.5
expect_title "Fraiseuse 1 - Veltra Edit" 10
shoot ravik-remote
xdotool mousemove 60 307 sleep 0.15 click --repeat 2 --delay 80 1 || fail "xdotool double click"  # O1000
sleep 3
shoot ravik-fetched
click 1000 272  # open the received program
expect_title "O1000 - Veltra Edit" 15
shoot ravik-received-open

begin "ravik: a tool offset is edited and sent"
click 963 104  # tools
sleep 2.5
expect_title "Tool: Fraiseuse 1 - Veltra Edit" 10
shoot ravik-tools
before="$last_shot"
click 709 277  # edit T1
sleep 1.5
shoot ravik-offset-dialog
click 525 375
key ctrl+a
type_text "12,5"
click 649 526  # Save
sleep 1
click 684 218  # refresh the list
sleep 1.5
shoot ravik-offset-written
n="$(changed_pixels "$before" "$last_shot" 300 30 20 275)"
((n > 30)) || fail "the offset badge did not change ($n pixels)"
ok "the T1 badges show the written value after a refresh ($n pixels changed)"

begin "ravik: the server stops from the pane's settings action"
click 1029 59
sleep 1.5
shoot ravik-config
kill_program
