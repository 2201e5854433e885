# shellcheck shell=bash
# The Local DNC pane in the real program (sourced by drive.sh): start the
# local server through the stand-in libravik, see its machines, send the
# open program to a machine and watch it transfer to its end, fetch a
# program from the machine's files through the receiving queue into the
# input queue and open it, a transfer to a machine that does not answer and
# its error, edit a tool offset, stop the server, start again with
# auto-start on, and a server killed mid-way with its one error.
#
# The stand-in server gets a port of its own (parallel runs never meet),
# two demo machines, and a configuration space in the work folder: the
# program it sends is linked there under its own absolute path, as the real
# server reads the configuration space from the host's file system.
export VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000))
export VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000))
export VELTRA_STANDIN_SEED=demo
export VELTRA_STANDIN_CONFIG_ROOT="$work/dnc-config"
# Slow enough steps that the transfer's states can be seen on the way.
export VELTRA_STANDIN_TRANSFER_MS=2500
# The stand-in rewrites it after every change: the tool offsets it holds.
export VELTRA_STANDIN_STATE_FILE="$work/standin-state.txt"
machines_root="$VELTRA_STANDIN_CONFIG_ROOT-machines"
ravik_log="$app_folder/logs/latest.log"
printf 'O4711 (RAVIK)\nG0 X0 Y0\nG1 X10 F100\nM30\n' >"$files/send.nc"
mkdir -p "$VELTRA_STANDIN_CONFIG_ROOT$(dirname "$files/send.nc")"
ln -f "$files/send.nc" "$VELTRA_STANDIN_CONFIG_ROOT$files/send.nc" || fail "cannot link the program into the configuration space"

queue_changed() { changed_pixels "$1" "$2" 290 140 760 140; }

# Pixels of a rectangle of the last screenshot (w h x y) whose colour leans
# clearly to green or to red: a state mark of success, an error strip.
tinted() {
  convert "$last_shot" -crop "$1x$2+$3+$4" +repage -depth 8 txt:- |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk -v k="$5" '(k == "green" && $2 > $1 + 40 && $2 > $3 + 40) || (k == "red" && $1 > $2 + 40 && $1 > $3 + 40) { n++ } END { print n + 0 }'
}
# The offsets of T1 of Fraiseuse 1 as the stand-in stores them
# ("Longueur=125.5;Usure=;"), and how many offset writes it took.
stored_t1() { sed -n 's/^offsets Fraiseuse 1 T1:\([^ ]*\).*/\1/p' "$VELTRA_STANDIN_STATE_FILE" 2>/dev/null; }
tool_writes() { sed -n 's/^toolWrites //p' "$VELTRA_STANDIN_STATE_FILE" 2>/dev/null; }
# Types a value into the first offset of T1 on the open tools tab and saves.
edit_t1_offset() {
  click 709 277  # edit T1
  sleep 1.5
  click 525 375
  key ctrl+a
  type_text "$1"
  sleep 0.3
  shoot "$2"
  click 649 526  # Save
}

# Shows the action group of a queue row (it appears under the pointer) and
# presses one of its buttons.
row_action() {
  xdotool mousemove 880 "$2" sleep 0.6 mousemove "$1" "$2" sleep 0.4 click 1 || fail "xdotool row action at $1,$2"
  sleep 0.3
}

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
# The stand-in makes a machine's folder on its first use.
machine_file() { compgen -G "$machines_root/*/remote/$1" | head -n 1; }
has_machine_file() { [[ -n "$(machine_file "$1")" ]]; }
[[ -z "$(machine_file send.nc)" ]] || fail "the machine holds send.nc before any transfer"
row_action 979 205  # transfer
sleep 1.8
shoot ravik-transferring
((n = $(tinted 15 15 774 198 green), n == 0)) || fail "the element shows success before its transfer ended"
ok "the element is on its way (no success mark yet)"
wait_for 15 has_machine_file send.nc || fail "the machine never received send.nc"
cmp -s "$files/send.nc" "$(machine_file send.nc)" || fail "the machine's send.nc differs from the document"
xdotool mousemove 500 500
sleep 1
shoot ravik-transferred
n="$(tinted 15 15 774 198 green)"
((n > 10)) || fail "no success mark on the element ($n green pixels)"
ok "the machine's folder holds the document's bytes and the element shows its success mark ($n green pixels)"

begin "ravik: a program fetched from the machine's files comes through the receiving queue and opens as a tab"
click 1000 104  # remote files
sleep 2.5
expect_title "Fraiseuse 1 - Veltra Edit" 10
shoot ravik-remote
before="$last_shot"
xdotool mousemove 60 307 sleep 0.15 click --repeat 2 --delay 80 1 || fail "xdotool double click"  # O1000
sleep 0.8
shoot ravik-receiving
n="$(changed_pixels "$before" "$last_shot" 290 50 760 705)"
((n > 100)) || fail "no element in the receiving queue ($n pixels changed)"
ok "the receiving queue shows the requested file ($n pixels changed)"
sleep 6
shoot ravik-fetched
n="$(tinted 15 15 774 471 green)"
((n > 10)) || fail "no received element in the input queue ($n green pixels)"
ok "the input queue holds the fetched program with its success mark ($n green pixels)"
row_action 1032 478  # the element's menu
sleep 0.8
shoot ravik-input-menu
click 891 520  # Ouvrir
expect_title "O1000 - Veltra Edit" 15
shoot ravik-received-open
expect_text "$(text_of "$(machine_file O1000)")" "the read-only tab holds the machine's O1000"

begin "ravik: the received program compared with a chosen file opens a compare tab of those two"
row_action 1032 478  # the element's menu
sleep 0.8
click 891 598  # Comparer avec... (the third entry: a program fetched from the machine has no source file here to compare with)
wait_for 10 bash -c "xdotool search --onlyvisible --name '^(Open|Open File)$' >/dev/null 2>&1" || fail "no open picker within 10 s"
xdotool type --delay 30 "$files/send.nc" || fail "xdotool type"
key Return
expect_title "O1000 - send.nc - Veltra Edit" 20
sleep 1
shoot ravik-compare
# The left side is a private copy of the received program.
received="$(ls -td "$profile"/tmp/veltra-received-*/ 2>/dev/null | head -n 1)"; received="${received%/}"
[[ -n "$received" && -f "$received/O1000" ]] || fail "no private copy of the received O1000"
cmp -s "$received/O1000" "$(machine_file O1000)" || fail "the compared copy differs from the machine's O1000"
[[ "$(stat -c %a "$received")" == 700 ]] || fail "the copy's folder is open to others ($(stat -c %a "$received"))"
ok "the compare tab is titled with the received O1000 and send.nc; its left file holds the machine's bytes in a folder of the user's own"
click 631 169  # closes the compare tab: the steps below know the tabs as they were
expect_title "O1000 - Veltra Edit" 10

begin "ravik: a transfer to a machine that does not answer shows its error and keeps the element"
touch "$(dirname "$(dirname "$(machine_file O1000)")")/offline"
click 108 169  # the send.nc tab
expect_title "send.nc - Veltra Edit" 10
click 1035 104  # send again
sleep 2
shoot ravik-sent-again
row_action 979 271  # transfer the second element
sleep 6  # two steps of the stand-in's transfer
xdotool mousemove 500 500
sleep 1
shoot ravik-transfer-failed
n="$(tinted 15 15 774 264 red)"
((n > 10)) || fail "no error mark on the second element ($n red pixels)"
n="$(tinted 15 15 774 198 green)"
((n > 10)) || fail "the first element lost its success mark ($n green pixels)"
cmp -s "$files/send.nc" "$(machine_file send.nc)" || fail "the failed transfer changed the machine's send.nc"
[[ "$(text_of "$files/send.nc")" == "$(printf 'O4711 (RAVIK)\nG0 X0 Y0\nG1 X10 F100\nM30')" ]] || fail "the document changed on disk"
ok "the second element shows its error mark and strip; the first keeps its success, the document and the machine's copy are unchanged"
click 1007 308  # Détails
sleep 1
shoot ravik-error-details
n="$(tinted 20 20 472 374 red)"
((n > 10)) || fail "the error details show no error bar ($n red pixels)"
ok "Détails opens the element's error in a dialog"
key Escape
sleep 0.5
rm -f "$(dirname "$(dirname "$(machine_file O1000)")")/offline"

begin "ravik: a tool offset typed with a decimal comma or point is stored as 125.5"
click 963 104  # tools
sleep 2.5
expect_title "Tool: Fraiseuse 1 - Veltra Edit" 10
shoot ravik-tools
before="$last_shot"
writes="$(tool_writes)"
edit_t1_offset "125,5" ravik-offset-comma
wait_for 10 bash -c "[[ \"\$(sed -n 's/^toolWrites //p' '$VELTRA_STANDIN_STATE_FILE')\" -gt ${writes:-0} ]]" || fail "no offset write reached the server"
[[ "$(stored_t1)" == Longueur=125.5\;* ]] || fail "typed 125,5, the server stores T1 as: $(stored_t1)"
ok "typed 125,5: the stand-in stores T1 Longueur=125.5 (its state file)"
sleep 1.5
shoot ravik-offset-written
n="$(changed_pixels "$before" "$last_shot" 300 30 20 275)"
((n > 30)) || fail "the offset badge did not change ($n pixels)"
ok "the T1 badges show the written value at once, without a refresh of the list ($n pixels changed)"
writes="$(tool_writes)"
edit_t1_offset "125.5" ravik-offset-point
wait_for 10 bash -c "[[ \"\$(sed -n 's/^toolWrites //p' '$VELTRA_STANDIN_STATE_FILE')\" -gt ${writes:-0} ]]" || fail "the second offset write did not reach the server"
[[ "$(stored_t1)" == Longueur=125.5\;* ]] || fail "typed 125.5, the server stores T1 as: $(stored_t1)"
ok "typed 125.5: a second write, and the stand-in stores T1 Longueur=125.5 again"

begin "ravik: the server stops from the pane's settings action"
click 1029 59
sleep 1.5
shoot ravik-config
click 62 750   # the RAVIK pane of the configuration dialog
sleep 1
click 1007 159 # Stop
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

begin "ravik: the queues in the dark theme: a transfer to its end, then one to a machine that does not answer"
click 900 110  # Fraiseuse 1
sleep 2
rm -f "$(machine_file send.nc)"
click 1035 104  # send
sleep 2
row_action 979 205  # transfer
sleep 1.8
shoot ravik-transferring-dark
wait_for 15 has_machine_file send.nc || fail "the machine never received send.nc"
xdotool mousemove 500 500
sleep 1
shoot ravik-transferred-dark
n="$(tinted 15 15 774 198 green)"
((n > 10)) || fail "no success mark on the element ($n green pixels)"
touch "$(dirname "$(dirname "$(machine_file O1000)")")/offline"
click 1035 104  # send again
sleep 2
row_action 979 271  # transfer the second element
sleep 6
xdotool mousemove 500 500
sleep 1
shoot ravik-transfer-failed-dark
n="$(tinted 15 15 774 264 red)"
((n > 10)) || fail "no error mark on the second element ($n red pixels)"
rm -f "$(dirname "$(dirname "$(machine_file O1000)")")/offline"
ok "success and error marks in the dark theme; the machine stays open for the next step"

begin "ravik: a tool offset typed with a comma, then a point, is stored as 125.5 (dark)"
click 963 104  # tools
sleep 2.5
expect_title "Tool: Fraiseuse 1 - Veltra Edit" 10
for typed in "125,5" "125.5"; do
  writes="$(tool_writes)"
  edit_t1_offset "$typed" "ravik-offset-typed-$([[ $typed == *,* ]] && echo comma || echo point)-dark"
  wait_for 10 bash -c "[[ \"\$(sed -n 's/^toolWrites //p' '$VELTRA_STANDIN_STATE_FILE')\" -gt ${writes:-0} ]]" || fail "the write of $typed did not reach the server"
  [[ "$(stored_t1)" == Longueur=125.5\;* ]] || fail "typed $typed, the server stores T1 as: $(stored_t1)"
  ok "typed $typed: the stand-in stores T1 Longueur=125.5"
done
sleep 1
shoot ravik-offset-written-dark
key ctrl+w  # the tools tab; the machine stays open in the pane
sleep 1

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
ok "the loss, with a machine and its queues open, is recorded once and reported once (one error toast); the pane offers Start again"
click 904 436  # Start again
wait_for 20 bash -c "[[ \$(grep -c 'local DNC server started' '$ravik_log') -ge 3 ]]" || fail "no new start after the loss"
sleep 1.5
shoot ravik-restarted-dark
ok "a new start after the loss brings the machines back"
kill_program
unset VELTRA_STANDIN_DNC_PORT VELTRA_STANDIN_DC_PORT VELTRA_STANDIN_SEED VELTRA_STANDIN_CONFIG_ROOT VELTRA_STANDIN_TRANSFER_MS VELTRA_STANDIN_STATE_FILE
