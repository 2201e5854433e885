# shellcheck shell=bash
# The machine configuration screens, hosted by the machine_config tool
# beside their library (the Local DNC panel opens the same dialog): the
# tool starts the stand-in DNC server through the stand-in native library
# and signs in. Controls are clicked where the tool says they are ("where"
# on its standard input), and every result is checked in what the tool
# reports of the server's state after each change.
# Sourced by drive.sh.

config_tool="$(cd "$(dirname "$exe")/.." && pwd)/shared_dnc/machine_config"
config_log="$work/machine_config.log"
config_fifo="$work/machine_config.in"

config_start() {
  : >"$config_log"
  rm -f "$config_fifo"
  mkfifo "$config_fifo"
  (cd "$work" && exec env "${env_vars[@]}" VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000)) \
    VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000)) "$config_tool" "$@" <"$config_fifo") >>"$config_log" 2>&1 &
  app_pid=$!
  exec 9>"$config_fifo"
  win="$(timeout 30 xdotool search --sync --onlyvisible --name '^Configuration machines$' 2>/dev/null | head -n1)"
  [[ -n "$win" ]] || fail "no configuration window within 30 s (see $config_log)"
}
config_stop() {
  kill_program
  exec 9>&-
}
config_saw() { wait_for "${2:-10}" grep -q -- "$1" "$config_log" || fail "the tool did not report '$1' (see $config_log)"; }
# Where the control of that name is on screen, as "X Y".
config_where() {
  # Called in a subshell: the id is made afresh, not counted.
  local id
  id="$(date +%s%N)"
  echo "where $id $1" >&9
  wait_for 5 grep -q -- "^\(at\|missing\) $id\( \|\$\)" "$config_log" || fail "the tool did not answer where '$1' is"
  local line
  line="$(grep -- "^\(at\|missing\) $id\( \|\$\)" "$config_log" | tail -n1)"
  [[ "$line" == at* ]] || return 1
  echo "${line#at $id }"
}
config_click() {
  local pos
  pos="$(config_where "$1")" || fail "no control '$1' on screen"
  # shellcheck disable=SC2086
  click $pos
}
config_shown() { config_where "$1" >/dev/null; }
# The switch NAME shows its on state: the accent track at its centre.
switch_on() {
  local pos
  pos="$(config_where "$1")" || return 1
  # shellcheck disable=SC2086
  set -- $pos
  import -silent -window root -crop "1x1+$1+$2" -format '%[fx:int(255*(p.b-p.r))]' info: | awk '{ exit !($1 > 50) }'
}
# Picks entry N (from 0) of a drop-down list.
config_pick() {
  config_click "$1"
  sleep 0.4
  key Home
  local i
  for ((i = 0; i < $2; i++)); do key Down; done
  key Return
  sleep 0.5
}
config_type() {
  config_click "$1"
  key ctrl+a
  type_text "$2"
}
# The save button of the top bar ("config_save ctrl" saves with Ctrl+S).
config_save() {
  if [[ "${1:-}" == ctrl ]]; then key ctrl+s; else config_click "save"; fi
  sleep 0.8
}
# The last state line of the machine.
config_machine() { grep "^machine $1 " "$config_log" | tail -n1; }
# Machines in the tool's last report.
config_machine_count() { awk '/^machine /{n++} /^illustrations/{last=n; n=0} END{print last+0}' "$config_log"; }
config_settings() { grep "^settings $1 " "$config_log" | tail -n1; }
config_expect() {
  wait_for "${3:-10}" bash -c "grep '^$1 ' '$config_log' | tail -n1 | grep -q -- '$2'" ||
    fail "the server does not hold '$2' ($1); last: $(grep "^$1 " "$config_log" | tail -n1)"
}

# A 48 × 48 picture and legacy machine files to import.
config_files() {
  python3 - "$work/machine.png" <<'PY'
import struct, sys, zlib
w = h = 48
rows = b"".join(b"\x00" + b"".join(bytes((40 + x * 4, 120, 200 - y * 3)) for x in range(w)) for y in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
  printf '[machine]\r\nname=Tour legacy\r\ndescription=Importé\r\n[protocol]\r\ntype=serial\r\nserialPort=COM2\r\nbaudRate=br4800\r\n[filter]\r\nname=ISO\r\nmask=*.nc\r\nextension=.nc\r\n' >"$work/tour.mch"
  printf '\x89PNG\r\n\x1a\nnot a machine\x00\x01' >"$work/broken.mch"
}

# A file picker of the platform: the path typed into its name box.
config_pick_file() {
  sleep 1.2
  type_text "$1"
  key Return
  sleep 0.8
}

config_panes=("Général" "Filtres" "Protocole" "Gestion d'outils" "Gestion")

if [[ ! -x "$config_tool" ]]; then
  log "machine_config is not built ($config_tool): the configuration steps are skipped"
else
  config_files

  begin "the machines pane creates a machine and opens it"
  config_start
  config_saw '^illustrations' 15
  shoot "config-machines-light"
  config_click "machinesPane/add"
  sleep 0.8
  type_text "Fraiseuse 1"
  key Return
  config_expect "machine Fraiseuse 1" "protocol=4"
  wait_for 10 config_shown "machineConfig" || fail "the new machine did not open"
  ok "the new machine is on the server (protocol SMB as created) and its screen opened"
  shoot "config-general-light"

  begin "the general pane edits the description and picks an uploaded illustration"
  config_type "description/@edit" "Cinq axes"
  config_click "Modifier"
  sleep 1
  config_click "upload"
  config_pick_file "$work/machine.png"
  config_saw '^illustrations machine.png$' 15
  ok "the picture is in the server's library (uploaded at once)"
  config_click "picture:machine.png"
  sleep 0.5
  shoot "config-illustration-light"
  config_click "Sélectionner"
  sleep 0.6
  config_click "description/@edit"
  config_save ctrl
  config_expect "machine Fraiseuse 1" "illustration=machine.png description=Cinq axes"
  ok "saved with Ctrl+S: the machine carries the picture and the description"
  shoot "config-general-saved-light"

  begin "the filter pane adds a filter from a preset"
  config_click "pane:Filtres"
  config_click "list:filter/add"
  sleep 0.8
  shoot "config-filter-dialog-light"
  config_click "Créer"
  sleep 0.6
  config_click "item0/expand"
  sleep 0.4
  shoot "config-filters-light"
  config_save
  config_expect "machine Fraiseuse 1" "filters=Alphacam\*"
  ok "the Alphacam filter is saved as the default input filter"

  begin "the protocol pane: each protocol with its form filled and saved"
  config_click "pane:Protocole"
  # name, list entry, a field to fill, what the server must then hold
  for protocol in "Serial|1|serial" "Focas|2|focas" "FTP Server|3|ftp" "SMB|4|smb" "LSV2|5|lsv2" "TC-Brother|6|tc" "EIP700|7|eip"; do
    IFS='|' read -r pname pindex pform <<<"$protocol"
    config_click "@tab0"
    config_pick "protocolType/@combo" "$pindex"
    sleep 0.6
    config_click "@tab1"
    sleep 0.4
    case "$pform" in
      serial) config_pick "serialPortSelect/@combo" 3; want='serialPort: "COM5"' ;;
      focas) config_type "host:ip/@edit" "127.0.0.1"; config_click "host:ip/@button"; want='ip: "127.0.0.1"' ;;
      ftp) config_type "user/@edit" "cnc"; want='user: "cnc"' ;;
      smb) config_pick "nameConversion/@combo" 1; want='nameConversion: NameNoSpace' ;;
      lsv2) config_click "sshTunnel/@switch"; sleep 0.5; config_type "sshUser/@edit" "admin"; want='sshUser: "admin"' ;;
      tc) config_pick "mode/@combo" 2; want='mode: ModeASCII' ;;
      # Both switches scrolled into view before the first click: asking for the
      # lower one afterwards scrolled the form under the pointer.
      # The xModem switch takes a click only once the remote mode is on; a click
      # that came too early is given again once the switch shows it stayed off.
      eip)
        config_where "xmodemSwitch" >/dev/null
        config_click "enableRemote/@switch"
        sleep 0.8
        for try in 1 2 3; do
          config_click "xmodemSwitch"
          wait_for 3 switch_on "xmodemSwitch" && break
        done
        want='xmodemSend: true' ;;
    esac
    shoot "config-protocol-$pform-light"
    config_save
    config_expect "machine Fraiseuse 1" "protocol=$pindex "
    config_expect "settings Fraiseuse 1" "$want"
    ok "$pname: saved with $want"
  done
  config_expect "machine Fraiseuse 1" "autoSend=0 autoRemove=1"
  ok "the transfer defaults of EIP700 were applied (no automatic send, automatic removal)"

  begin "the tools pane: tool management, a tool and its offset"
  config_click "@tab0"
  config_pick "protocolType/@combo" 2
  config_click "pane:Gestion d'outils"
  config_click "enableToolManagement/@switch"
  sleep 0.5
  config_click "list:tools/add"
  sleep 0.5
  config_type "toolId/@edit" "12"
  config_type "description/@edit" "Fraise D10"
  config_click "list:offsets/add"
  sleep 0.5
  config_type "list:offsets/name/@edit" "R1"
  config_pick "offsetType/@combo" 2
  config_type "identifier/@edit" "D12"
  shoot "config-tools-light"
  config_save
  config_expect "machine Fraiseuse 1" "toolManagement=1 .*tools=T12:R1/2/D12;"
  ok "the tool T12 with its offset R1 (type 2, identifier D12) is saved"
  config_click "pane:Gestion"
  shoot "config-management-light"

  begin "leaving with unsaved changes asks, keeps them on Annuler, drops them on Fermer sans enregistrer"
  config_click "pane:Général"
  config_type "description/@edit" "Brouillon"
  config_click "back"
  sleep 0.8
  shoot "config-unsaved-light"
  config_click "Annuler"
  sleep 0.5
  config_shown "machineConfig" || fail "Annuler left the machine screen"
  config_shown "description/@edit" || fail "the general pane is gone"
  ok "Annuler stays on the machine, with the change"
  config_click "back"
  sleep 0.8
  config_click "Fermer sans enregistrer"
  wait_for 10 config_shown "machinesPane" || fail "the machine list did not come back"
  sleep 1
  config_machine "Fraiseuse 1" | grep -q "description=Cinq axes" || fail "the dropped change reached the server"
  ok "Fermer sans enregistrer goes back to the list and the server keeps 'Cinq axes'"

  begin "legacy import: a good file creates a machine, a broken one says why and creates nothing"
  config_click "machinesPane/import"
  sleep 0.8
  config_click "Parcourir"
  config_pick_file "$work/tour.mch"
  config_click "importer"
  config_expect "machine Tour legacy" "protocol=1 .*filters=ISO"
  config_expect "settings Tour legacy" 'serialPort: "COM2"'
  ok "tour.mch made the machine 'Tour legacy' with its serial settings and filter"
  [[ "$(config_machine_count)" == 2 ]] || fail "expected 2 machines before the broken import"
  config_click "machinesPane/import"
  sleep 0.8
  config_click "Parcourir"
  config_pick_file "$work/broken.mch"
  config_click "importer"
  sleep 1.5
  shoot "config-import-refused-light"
  sleep 1
  [[ "$(config_machine_count)" == 2 ]] || fail "a machine was made from broken.mch"
  ok "broken.mch created no machine (the toast names it, screenshot)"
  shoot "config-machines-two-light"
  config_stop

  begin "every pane in the dark theme"
  config_start --dark
  config_saw '^illustrations' 15
  config_click "machinesPane/add"
  sleep 0.8
  type_text "Fraiseuse sombre"
  key Return
  wait_for 10 config_shown "machineConfig" || fail "the new machine did not open"
  shoot "config-general-dark"
  config_click "pane:Filtres"
  config_click "list:filter/add"
  sleep 0.8
  config_click "Créer"
  sleep 0.6
  shoot "config-filters-dark"
  config_click "pane:Protocole"
  config_pick "protocolType/@combo" 1
  config_click "@tab1"
  shoot "config-protocol-serial-dark"
  config_click "pane:Gestion d'outils"
  shoot "config-tools-dark"
  config_click "pane:Gestion"
  shoot "config-management-dark"
  config_click "back"
  sleep 0.8
  shoot "config-unsaved-dark"
  config_click "Fermer sans enregistrer"
  wait_for 10 config_shown "machinesPane" || fail "the machine list did not come back"
  shoot "config-machines-dark"
  ok "dark shots of the machines, general, filter, protocol, tools and management panes and the unsaved dialog"
  config_stop
fi
