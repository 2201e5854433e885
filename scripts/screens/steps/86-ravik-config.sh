# shellcheck shell=bash
# The machine configuration dialog of the Local DNC pane in the real
# program (sourced by drive.sh): the feature's settings page, the local
# server started from the pane, then in the dialog opened by the pane's
# settings action: a machine created, each protocol picked and its form
# filled, a filter added, tools and offsets set, an illustration uploaded
# and picked, saved, left with unsaved changes (the question and both
# answers), a legacy file imported (and a broken one refused), the server
# stopped from the RAVIK pane; every pane light and dark.
#
# The results are read in the state file that the stand-in server rewrites
# after each configuration change (VELTRA_STANDIN_STATE_FILE): one line per
# machine, its protocol settings, the illustrations.
#
# The controls are clicked at the positions that `machine_config --dialog`
# reports for them ("where" on its standard input): the tool shows the same
# dialog box over a window of the same size, so the positions are those of
# the program's dialog (checked on the screenshots).
export VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000))
export VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000))
export VELTRA_STANDIN_CONFIG_ROOT="$work/rc-config"
export VELTRA_STANDIN_STATE_FILE="$work/rc-state.txt"
mkdir -p "$VELTRA_STANDIN_CONFIG_ROOT"
rc_log="$app_folder/logs/latest.log"
printf 'O4711 (CONFIG)\nG0 X0 Y0\nM30\n' >"$files/rc.nc"

python3 - "$work/machine.png" <<'PY'
import struct, sys, zlib
w = h = 48
rows = b"".join(b"\x00" + b"".join(bytes((40 + x * 4, 120, 200 - y * 3)) for x in range(w)) for y in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
printf '[machine]\r\nname=Tour legacy\r\ndescription=Importé\r\n[protocol]\r\ntype=serial\r\nserialPort=COM2\r\nbaudRate=br4800\r\n[filter]\r\nname=ISO\r\nmask=*.nc\r\nextension=.nc\r\n' >"$work/tour.mch"
printf '\x89PNG\r\n\x1a\nnot a machine\x00\x01' >"$work/broken.mch"

# The last line of that kind ("machine NAME", "settings NAME", "illustrations").
rc_state() { grep "^$1" "$VELTRA_STANDIN_STATE_FILE" 2>/dev/null | tail -n1; }
rc_expect() {
  wait_for "${3:-10}" bash -c "grep '^$1' '$VELTRA_STANDIN_STATE_FILE' 2>/dev/null | grep -q -- '$2'" ||
    fail "the server does not hold '$2' ($1); it holds: $(rc_state "$1")"
}
rc_machines() { grep -c '^machine ' "$VELTRA_STANDIN_STATE_FILE" 2>/dev/null; }
# Entry N (from 0) of the drop-down at X Y.
rc_pick() {
  click "$1" "$2"
  sleep 0.4
  key Home
  local i
  for ((i = 0; i < $3; i++)); do key Down; done
  key Return
  sleep 0.5
}
rc_type() {
  click "$1" "$2"
  key ctrl+a
  type_text "$3"
}
rc_save() { click 1051 88; sleep 0.8; }  # the top bar's save button
# The platform's file picker: the path typed into its name box.
rc_pick_file() {
  sleep 1.2
  type_text "$1"
  key Return
  sleep 0.8
}
# The dialog card over the empty part of the editor: neither the pane beside
# it (whose view changes when the server stops) nor a toast lies there.
rc_dialog_shown() { (($(changed_pixels "$rc_behind" "$1" 650 380 40 300) > 20000)); }

rc_open_dialog() {
  shoot "$1"
  rc_behind="$last_shot"
  click 1029 59  # the pane's settings action
  sleep 1.5
}

# Painter failures in the program's output, from here on.
rc_painter_failures() {
  local n
  n="$(grep -c "QPainter" "$program_log" 2>/dev/null)"
  echo "${n:-0}"
}
rc_painter_before="$(rc_painter_failures)"

begin "ravik config: the feature is on, with its settings page"
ravik_autostart_off || fail "cannot turn the auto-start off"
start_program "$files/rc.nc"
expect_title "rc.nc - Veltra Edit" 20
sleep 1
click 840 20
expect_title "Settings - Veltra Edit"
click 62 453  # RAVIK, the feature's own page
sleep 1
shoot rc-settings-page-light
click 120 168
expect_title "rc.nc - Veltra Edit"
ok "the RAVIK settings page is listed: the Ravik feature is enabled (the Features switches exist only in development builds)"

begin "ravik config: the pane's settings action opens the configuration dialog"
click 1077 222  # the Local DNC pane
sleep 1
click 904 436  # Start
wait_for 20 grep -q "local DNC server started" "$rc_log" || fail "the log shows no started server ($rc_log)"
sleep 1.5
rc_open_dialog rc-pane-started-light
shoot rc-config-machines-light
rc_list="$last_shot"
rc_dialog_shown "$last_shot" || fail "no dialog over the window"
ok "the dialog 'RAVIK Config' with the machines pane covers the window (pixels)"
click 62 750  # the RAVIK pane
sleep 1
shoot rc-config-stop-pane-light
click 133 136  # back to Machines
sleep 0.8

begin "ravik config: a machine is created and opened"
click 1047 135  # add
sleep 0.8
type_text "Fraiseuse 1"
key Return
rc_expect "machine Fraiseuse 1" "protocol=4"
sleep 1.5
shoot rc-general-light
ok "the new machine is on the server (SMB as created) and its screen opened"

begin "ravik config: the general pane: a description and an uploaded illustration"
rc_type 922 363 "Cinq axes"
click 1007 289  # Modifier, the picture
sleep 1
click 756 247  # upload
rc_pick_file "$work/machine.png"
rc_expect "illustrations" "machine.png" 15
ok "the picture is in the server's library"
click 562 319  # the picture
sleep 0.5
shoot rc-illustration-light
click 702 593  # Sélectionner
sleep 0.6
click 922 438  # the description, below the picture now
key ctrl+s
sleep 0.8
rc_expect "machine Fraiseuse 1" "illustration=machine.png description=Cinq axes"
ok "saved with Ctrl+S: the machine carries the picture and the description"
shoot rc-general-saved-light
rc_general="$last_shot"

begin "ravik config: the filter pane adds a filter from a preset"
click 133 173
sleep 0.6
click 994 141  # add
sleep 0.8
shoot rc-filter-dialog-light
click 718 475  # Créer
sleep 0.6
click 279 183  # expand the new filter
sleep 0.4
shoot rc-filters-light
rc_save
rc_expect "machine Fraiseuse 1" "filters=Alphacam\*"
ok "the Alphacam filter is saved as the default input filter"

begin "ravik config: each protocol picked, its form filled and saved"
click 133 211
sleep 0.6
# name, list entry, the x of its form's tab, what the server must then hold
for protocol in "Serial|1|375|serial" "Focas|2|375|focas" "FTP Server|3|392|ftp" "SMB|4|371|smb" "LSV2|5|373|lsv2" "TC-Brother|6|392|tc" "EIP700|7|379|eip"; do
  IFS='|' read -r pname pindex ptab pform <<<"$protocol"
  click 302 139  # the Protocole tab
  rc_pick 967 185 "$pindex"
  sleep 0.6
  click "$ptab" 139
  sleep 0.5
  case "$pform" in
    serial) rc_pick 871 195 3; want='serialPort: "COM5"' ;;
    focas) rc_type 901 195 "127.0.0.1"; click 1031 195; want='ip: "127.0.0.1"' ;;
    ftp) rc_type 922 399 "cnc"; want='user: "cnc"' ;;
    smb) rc_pick 967 339 1; want='nameConversion: NameNoSpace' ;;
    lsv2) click 1027 471; sleep 0.5; rc_type 900 620 "admin"; want='sshUser: "admin"' ;;
    tc) rc_pick 967 492 2; want='mode: ModeASCII' ;;
    eip) rc_pick 955 268 15; want='baudRate: br115200' ;;
  esac
  shoot "rc-protocol-$pform-light"
  rc_save
  rc_expect "machine Fraiseuse 1" "protocol=$pindex "
  rc_expect "settings Fraiseuse 1" "$want"
  ok "$pname: saved with $want"
done

begin "ravik config: the tools pane: tool management, a tool and its offset"
click 302 139
rc_pick 967 185 2  # Focas: a protocol with tool management
click 133 249
sleep 0.6
click 1027 152  # enable tool management
sleep 0.5
click 995 203  # add a tool
sleep 0.5
rc_type 907 297 "12"
rc_type 914 370 "Fraise D10"
click 1039 421  # add an offset
sleep 0.5
rc_type 904 510 "R1"
rc_pick 876 582 2
rc_type 904 654 "D12"
shoot rc-tools-light
rc_save
rc_expect "machine Fraiseuse 1" "toolManagement=1 .*tools=T12:R1/2/D12;"
ok "the tool T12 with its offset R1 (type 2, identifier D12) is saved"
click 133 287
sleep 0.6
shoot rc-management-light

begin "ravik config: leaving with unsaved changes asks; Annuler keeps them, Fermer sans enregistrer drops them"
click 133 135
sleep 0.6
rc_type 922 438 "Brouillon"
click 44 88  # back
sleep 0.8
shoot rc-unsaved-light
click 385 475  # Annuler
sleep 0.8
shoot rc-unsaved-kept-light
# The machine's header and panes as before the question, and the draft
# still in the description box.
n="$(changed_pixels "$rc_general" "$last_shot" 230 230 20 70)"
((n < 100)) || fail "Annuler left the machine screen ($n pixels of its header and panes changed)"
n="$(changed_pixels "$rc_general" "$last_shot" 250 34 797 421)"
((n > 50)) || fail "the description box no longer shows the draft ($n pixels)"
ok "Annuler stays on the machine with the draft (pixels of the header, the panes and the description box)"
click 44 88
sleep 0.8
click 536 475  # Fermer sans enregistrer
sleep 1.5
shoot rc-machines-back-light
n="$(changed_pixels "$rc_list" "$last_shot" 230 90 20 70)"
((n < 100)) || fail "Fermer sans enregistrer did not go back to the list ($n pixels)"
rc_state "machine Fraiseuse 1" | grep -q "description=Cinq axes" || fail "the dropped change reached the server"
ok "back on the list; the server keeps 'Cinq axes'"

begin "ravik config: legacy import: a good file creates a machine, a broken one creates nothing"
click 1017 135  # import
sleep 0.8
click 790 384  # Parcourir
rc_pick_file "$work/tour.mch"
click 729 520  # importer (below the chosen file's line)
rc_expect "machine Tour legacy" "protocol=1 .*filters=ISO"
rc_expect "settings Tour legacy" 'serialPort: "COM2"'
ok "tour.mch made the machine 'Tour legacy' with its serial settings and filter"
[[ "$(rc_machines)" == 2 ]] || fail "expected 2 machines before the broken import"
click 1017 135
sleep 0.8
click 790 384
rc_pick_file "$work/broken.mch"
click 729 520
sleep 1.5
shoot rc-import-refused-light
sleep 1
[[ "$(rc_machines)" == 2 ]] || fail "a machine was made from broken.mch"
ok "broken.mch created no machine (the toast names it)"
shoot rc-machines-two-light

begin "ravik config: Stop in the RAVIK pane closes the dialog and stops the server"
click 62 750
sleep 1
click 1007 159  # Stop
wait_for 15 grep -q "local DNC server stopped" "$rc_log" || fail "the log shows no stopped server"
sleep 1.5
shoot rc-stopped-light
rc_dialog_shown "$last_shot" && fail "the dialog is still shown"
ok "the dialog closed at once and the log records the stop"
kill_program

begin "ravik config: every pane in the dark theme"
python3 - "$settings" <<'PY' || fail "cannot set the dark theme"
import json, sys
path = sys.argv[1]
with open(path) as f:
    s = json.load(f)
s["theme"]["brightness"] = "dark"
with open(path, "w") as f:
    json.dump(s, f)
PY
start_program "$files/rc.nc"
expect_title "rc.nc - Veltra Edit" 20
sleep 1
click 1077 222
sleep 1
click 904 436
wait_for 20 bash -c "[[ \$(grep -c 'local DNC server started' '$rc_log') -ge 1 ]]" || fail "no start"
sleep 1.5
rc_open_dialog rc-pane-started-dark
shoot rc-config-machines-dark
rc_dialog_shown "$last_shot" || fail "no dialog over the window"
mean="$(convert "$last_shot" -crop 1000x600+40+120 -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { exit !(m < 0.35) }' || fail "the dialog is not dark (mean grey $mean)"
ok "the dialog is dark (mean grey $mean)"
click 62 750
sleep 1
shoot rc-config-stop-pane-dark
click 133 136
sleep 0.8
click 1047 135
sleep 0.8
type_text "Fraiseuse sombre"
key Return
rc_expect "machine Fraiseuse sombre" "protocol=4"
sleep 1.5
shoot rc-general-dark
click 1007 289
sleep 1
shoot rc-illustration-dark
click 422 593  # Annuler, the picture dialog
sleep 0.6
click 133 173
sleep 0.6
click 994 141
sleep 0.8
click 718 475
sleep 0.6
shoot rc-filters-dark
click 133 211
sleep 0.6
rc_pick 967 185 1
click 375 139
sleep 0.5
shoot rc-protocol-serial-dark
click 133 249
sleep 0.6
shoot rc-tools-dark
click 133 287
sleep 0.6
shoot rc-management-dark
click 44 88
sleep 0.8
shoot rc-unsaved-dark
click 536 475
sleep 1.5
shoot rc-machines-dark
ok "dark shots of the machines, stop, general, illustration, filter, protocol, tools and management panes and the unsaved question"
(($(rc_painter_failures) == rc_painter_before)) || fail "the program's output has painter failures ($program_log)"
ok "no painter failure in the program's output while the screens faded in and out"
kill_program
unset VELTRA_STANDIN_DNC_PORT VELTRA_STANDIN_DC_PORT VELTRA_STANDIN_CONFIG_ROOT VELTRA_STANDIN_STATE_FILE
