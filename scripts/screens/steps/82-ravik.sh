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

begin "ravik: discovery"
start_program "$files/send.nc"
expect_title "send.nc - Veltra Edit" 20
sleep 1
click 1077 222
sleep 1
shoot ravik-pane
click 904 436
wait_for 20 grep -q "local DNC server started" "$ravik_log" || fail "no start in the log"
sleep 1.5
shoot ravik-machines
click 900 110
sleep 2
shoot ravik-machine
click 1035 104
sleep 2
shoot ravik-sent
click 1000 168
sleep 2.5
shoot ravik-transferred
click 1000 104
sleep 2.5
shoot ravik-remote
kill_program
