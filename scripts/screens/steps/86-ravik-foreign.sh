# shellcheck shell=bash
# The Local DNC queues against a server that answers in ways the message
# schema leaves open (sourced by drive.sh). Light: a program whose children
# announce its text's size (UTF-8) rather than its bytes (cp1252), sent in
# chunks of 7 bytes, opens and saves byte-identical, and a received program
# of 68 157 441 bytes, over the editor's limit, is saved byte-identical.
# Dark: a download whose second message does not parse is neither opened
# nor saved, and is told once in the table's words.
#
# The stand-in varies its answers on request (VELTRA_STANDIN_CHILD_SIZES,
# VELTRA_STANDIN_CHUNK, VELTRA_STANDIN_WIRE); the mill of its demo seed has
# received the two programs on its own (VELTRA_STANDIN_RECEIVED).
export VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000))
export VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000))
export VELTRA_STANDIN_SEED=demo
export VELTRA_STANDIN_CONFIG_ROOT="$work/dnc-foreign"
mkdir -p "$VELTRA_STANDIN_CONFIG_ROOT"
foreign_log="$app_folder/logs/latest.log"
printf 'O4711 (FOREIGN)\nM30\n' >"$files/foreign.nc"
# 65 bytes in cp1252 with three accented letters: 68 as UTF-8.
printf '%%\nO1234 (FA\xc7ADE)\nG0 X0 Y0 (D\xc9BUT)\nG1 X10.0 F200\n(FIN \xc0 Z0)\nM30\n%%\n' >"$files/O1234"
(($(stat -c %s "$files/O1234") == 65)) || fail "the cp1252 program is not 65 bytes ($(stat -c %s "$files/O1234"))"
python3 -c "
import sys
line = b'G1 X12.5 Y-3.25 F1500\n'
size = 68157441
data = (line * (size // len(line) + 1))[:size]
open(sys.argv[1], 'wb').write(data)" "$files/O9000" || fail "cannot write the large program"
ravik_autostart_off || fail "cannot turn the auto-start off"

set_theme() {
  python3 - "$settings" "$1" <<'PY' || fail "cannot set the theme"
import json, os, sys
path = sys.argv[1]
s = {}
if os.path.exists(path):
    with open(path) as f:
        s = json.load(f)
s.setdefault("theme", {})["brightness"] = sys.argv[2]
with open(path, "w") as f:
    json.dump(s, f)
PY
}

# Starts the program, the local server and opens the mill's queues.
start_foreign() {
  start_program "$files/foreign.nc"
  expect_title "foreign.nc - Veltra Edit" 20
  sleep 1
  click 1077 222  # the Local DNC pane
  sleep 1
  local started
  started="$(grep -c "local DNC server started" "$foreign_log" 2>/dev/null)"
  click 904 436  # Start
  wait_for 30 bash -c "[[ \$(grep -c 'local DNC server started' '$foreign_log') -gt ${started:-0} ]]" || fail "the log shows no started server"
  sleep 1.5
  click 900 110  # Fraiseuse 1
  sleep 2.5
}

row_action() {
  xdotool mousemove 880 "$2" sleep 0.6 mousemove "$1" "$2" sleep 0.4 click 1 || fail "xdotool row action at $1,$2"
  sleep 0.3
}

# Answers a save picker with a path.
save_to() {
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^(Save|Save As|Save File)\$' >/dev/null 2>&1" ||
    fail "no save picker within 10 s"
  sleep 0.5
  xdotool key ctrl+a && sleep 0.2
  xdotool type --delay 20 "$1" || fail "xdotool type"
  key Return
}
incomplete() { grep -c "download incomplete" "$foreign_log" 2>/dev/null; }

begin "ravik foreign: a program whose children count its text, in chunks of 7 bytes, opens whole (light)"
export VELTRA_STANDIN_RECEIVED="$files/O1234"
export VELTRA_STANDIN_CHILD_SIZES=utf8
export VELTRA_STANDIN_CHUNK=7
set_theme light
start_foreign
shoot foreign-queues
row_action 1032 478  # O1234's menu
sleep 0.8
shoot foreign-menu
click 891 520  # Ouvrir
expect_title "O1234 - Veltra Edit" 15
sleep 1
shoot foreign-opened
[[ "$(incomplete)" == 0 ]] || fail "the whole program was taken for a cut one: $(grep -m1 'download incomplete' "$foreign_log")"
ok "the 65-byte program announced as 68 opens as its tab; nothing was refused"

begin "ravik foreign: the same program saves byte-identical (light)"
row_action 980 478  # O1234's save
save_to "$work/saved-O1234"
wait_for 15 test -f "$work/saved-O1234" || fail "nothing was saved"
sleep 1
shoot foreign-saved
cmp -s "$files/O1234" "$work/saved-O1234" || fail "the saved program differs from what the machine sent"
ok "the saved file holds the machine's 65 cp1252 bytes (cmp)"

kill_program

begin "ravik foreign: a received program of 68 157 441 bytes, in chunks of 1 MiB, saves byte-identical (light)"
export VELTRA_STANDIN_RECEIVED="$files/O9000"
export VELTRA_STANDIN_CHUNK=1048576
start_foreign
shoot foreign-queues-large
row_action 980 478  # O9000's save
save_to "$work/saved-O9000"
wait_for 90 bash -c "grep -q 'saved-O9000' '$foreign_log' || [[ -f '$work/saved-O9000' && \$(stat -c %s '$work/saved-O9000') -eq 68157441 ]]" ||
  fail "the large program was not saved"
sleep 2
shoot foreign-saved-large
cmp -s "$files/O9000" "$work/saved-O9000" || fail "the saved large program differs from what the machine sent"
! grep -q "larger than the authorized limit" "$foreign_log" || fail "the save was refused by the editor's limit"
ok "the 68 157 441 bytes are saved whole (cmp); the editor's limit did not stop the save"
kill_program

begin "ravik foreign: a download whose second message does not parse is neither opened nor saved (dark)"
export VELTRA_STANDIN_RECEIVED="$files/O1234"
export VELTRA_STANDIN_CHUNK=8
export VELTRA_STANDIN_WIRE="QueueInService/DownloadProcessFile:replace:1:0aff01"
unset VELTRA_STANDIN_CHILD_SIZES
set_theme dark
before="$(incomplete)"
start_foreign
shoot foreign-queues-dark
row_action 1032 478  # O1234's menu
sleep 0.8
click 891 520  # Ouvrir
wait_for 15 bash -c "[[ \$(grep -c 'download incomplete' '$foreign_log') -gt ${before:-0} ]]" || fail "the broken download was not refused"
sleep 1.5
shoot foreign-broken-open-dark
title_is "foreign.nc - Veltra Edit" || fail "a tab opened for the broken download: $(title)"
[[ $(($(incomplete) - ${before:-0})) == 1 ]] || fail "told $(($(incomplete) - ${before:-0})) times"
ok "no tab opened; told once ($(grep -m1 -o 'download incomplete.*' "$foreign_log"))"
key Return  # closes the error dialog
sleep 1
before="$(incomplete)"
row_action 980 478  # O1234's save
save_to "$work/broken-O1234"
wait_for 15 bash -c "[[ \$(grep -c 'download incomplete' '$foreign_log') -gt $before ]]" || fail "the broken save was not refused"
sleep 1.5
shoot foreign-broken-save-dark
[[ ! -e "$work/broken-O1234" ]] || fail "the broken download was written ($(stat -c %s "$work/broken-O1234") bytes)"
ok "nothing was written; told once"
key Return
kill_program
unset VELTRA_STANDIN_DNC_PORT VELTRA_STANDIN_DC_PORT VELTRA_STANDIN_RECEIVED VELTRA_STANDIN_CHILD_SIZES VELTRA_STANDIN_CHUNK VELTRA_STANDIN_WIRE VELTRA_STANDIN_SEED VELTRA_STANDIN_CONFIG_ROOT
