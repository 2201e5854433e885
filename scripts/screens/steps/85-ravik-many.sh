# shellcheck shell=bash
# The Local DNC pane against a server that answers with very many machines
# (sourced by drive.sh): 5 000 machines show at once as a list that scrolls,
# and of 50 000, beyond what any shop runs, the first 10 000 show under a
# message instead of holding the window. The stand-in makes them on request
# (VELTRA_STANDIN_MANY).
export VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000))
export VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000))
many_log="$app_folder/logs/latest.log"
printf 'O4711 (MANY)\nM30\n' >"$files/many.nc"
ravik_autostart_off || fail "cannot turn the auto-start off"

# Starts the program and the local server of a stand-in holding $1 machines.
start_with_machines() {
  export VELTRA_STANDIN_MANY="machines=$1"
  start_program "$files/many.nc"
  expect_title "many.nc - Veltra Edit" 20
  sleep 1
  click 1077 222  # the Local DNC pane
  sleep 1
  local started
  started="$(grep -c "local DNC server started" "$many_log" 2>/dev/null)"
  click 904 436  # Start
  wait_for 30 bash -c "[[ \$(grep -c 'local DNC server started' '$many_log') -gt ${started:-0} ]]" || fail "the log shows no started server"
}

begin "ravik: 5 000 machines show as a list that scrolls"
start_with_machines 5000
sleep 3
! grep -q "list refused" "$many_log" || fail "5 000 machines were refused"
shoot ravik-many-machines
top="$last_shot"
xdotool mousemove 900 400 || fail "xdotool mousemove"
for _ in $(seq 1 60); do xdotool click 5; done
sleep 1
shoot ravik-many-machines-scrolled
n="$(changed_pixels "$top" "$last_shot" 290 600 760 120)"
((n > 500)) || fail "the machine list did not scroll ($n pixels changed)"
ok "the list of 5 000 machines shows and scrolls under the wheel ($n pixels changed)"
kill_program

begin "ravik: of 50 000 machines the first ones show under a message"
start_with_machines 50000
wait_for 30 grep -q "list refused: " "$many_log" || fail "50 000 machines were not limited"
sleep 1.5
shoot ravik-many-refused
# The machines' green status marks down the right edge of the list.
n="$(convert "$last_shot" -crop 20x600+1012+130 +repage -depth 8 txt:- |
  sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
  awk '$2 > $1 + 40 && $2 > $3 + 40 { n++ } END { print n + 0 }')"
((n > 200)) || fail "the first machines are not shown under the message ($n green pixels)"
ok "the first machines show under the message; the log says why: $(grep -m1 -o 'list refused: .*' "$many_log")"
kill_program
unset VELTRA_STANDIN_DNC_PORT VELTRA_STANDIN_DC_PORT VELTRA_STANDIN_MANY
