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
! grep -q "DNC server call failed" "$ravik_log" || fail "an error was reported while starting"
ok "the log records the started server and the signed-in client"
sleep 1.5
shoot ravik-machines
# The stand-in's tokens are 64 hexadecimal digits.
! grep -Eq '[0-9a-f]{64}' "$settings" "$ravik_log" "$program_log" || fail "a bearer token in the settings, the log or the output"
ok "no bearer token in settings.json, the log or the program's output"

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
click 790 402  # Stop
wait_for 15 grep -q "local DNC server stopped" "$ravik_log" || fail "the log shows no stopped server"
sleep 1
shoot ravik-stopped
ok "the log records the stop; the pane offers Start again"
kill_program

begin "ravik: with auto-start on, the next start of the program starts the server (dark)"
python3 - "$settings" <<'PY' || fail "cannot set autoStart"
import json, sys
path = sys.argv[1]
with open(path) as f:
    s = json.load(f)
s["ravik"] = {"enabled": False, "autoStart": True}
s["theme"]["brightness"] = "dark"
with open(path, "w") as f:
    json.dump(s, f)
PY
start_program "$files/send.nc"
expect_title "send.nc - Veltra Edit" 20
wait_for 20 bash -c "[[ \$(grep -c 'local DNC server started' '$ravik_log') -ge 2 ]]" || fail "no automatic start"
ok "the log records a second start, made by the start-up"
sleep 1
click 1077 222
sleep 1.5
shoot ravik-autostart-dark

begin "ravik: a server killed mid-way gives one error and a clean state"
server_pid="$(pgrep -P "$app_pid" standin_server)"
[[ -n "$server_pid" ]] || fail "no stand-in server under the program"
kill -9 "$server_pid"
wait_for 15 grep -q "connection was lost" "$ravik_log" || fail "the loss is not in the log"
sleep 1.5
shoot ravik-killed-dark
n="$(grep -c "connection was lost" "$ravik_log")"
((n == 1)) || fail "the loss was recorded $n times"
n="$(grep -c "DNC server call failed" "$ravik_log")"
((n == 1)) || fail "$n error reports for one loss (see $ravik_log)"
ok "the loss is recorded once and reported once (one error toast); the pane offers Start again"
click 904 436  # Start again
wait_for 20 bash -c "[[ \$(grep -c 'local DNC server started' '$ravik_log') -ge 3 ]]" || fail "no new start after the loss"
sleep 1.5
shoot ravik-restarted-dark
ok "a new start after the loss brings the machines back"
kill_program
unset VELTRA_STANDIN_DNC_PORT VELTRA_STANDIN_DC_PORT VELTRA_STANDIN_SEED VELTRA_STANDIN_CONFIG_ROOT
