# shellcheck shell=bash
# A machine's queues and files, hosted by the dnc_queues tool beside its
# library (the program's Local DNC panel takes the same views): the tool
# starts the stand-in DNC server through the stand-in native library, signs
# in, creates the machine "Fraiseuse 1" and a program NC/O1000.nc. Steps:
# the machine list, a program appended to the output queue and sent to the
# end, a machine file fetched through the receiving queue into the input
# queue and opened, and a transfer that fails while the machine is switched
# offline. Checked through what the tool reports and the files on disk.
# Sourced by drive.sh.

queues_tool="$(cd "$(dirname "$exe")/.." && pwd)/shared_dnc/dnc_queues"
queues_log="$work/dnc_queues.log"

queues_start() {
  : >"$queues_log"
  # Ports of our own, so that no other local server is met; transfer steps
  # slow enough to be seen.
  (cd "$work" && exec env "${env_vars[@]}" VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000)) \
    VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000)) VELTRA_STANDIN_TRANSFER_MS=2500 "$queues_tool" "$@") >>"$queues_log" 2>&1 &
  app_pid=$!
  win="$(timeout 30 xdotool search --sync --onlyvisible --name '^Files DNC$' 2>/dev/null | head -n1)"
  [[ -n "$win" ]] || fail "no queue window within 30 s (see $queues_log)"
}
queues_saw() { wait_for "${2:-10}" grep -q -- "$1" "$queues_log" || fail "the tool did not report '$1' (see $queues_log)"; }
queues_count() { grep -c -- "$1" "$queues_log"; }
# Shows a row's action group, then presses one of its buttons.
queues_press() { xdotool mousemove 950 "$2" sleep 0.4 mousemove "$1" "$2" sleep 0.2 click 1 || fail "xdotool press at $1,$2"; sleep 0.3; }

if [[ ! -x "$queues_tool" ]]; then
  log "dnc_queues is not built ($queues_tool): the queue steps are skipped"
else
  for queues_theme in light dark; do
    begin "a machine's queues on the stand-in server ($queues_theme)"
    if [[ "$queues_theme" == dark ]]; then queues_start --dark; else queues_start; fi
    queues_saw '^machines Fraiseuse 1 (connectée)$' 15
    queues_root="$(sed -n 's/^root //p' "$queues_log" | head -n1)"
    [[ -d "$queues_root/NC" ]] || fail "no file space reported (see $queues_log)"
    ok "the machine list shows Fraiseuse 1, connected"
    shoot "queues-start-$queues_theme"

    click 85 125  # "Envoyer O1000.nc"
    queues_saw '^output O1000.nc: Prêt$'
    ok "O1000.nc is in the output queue, ready"
    queues_press 1020 112  # its transfer button
    queues_saw '^output O1000.nc: En cours de transfert$'
    xdotool mousemove 600 600
    shoot "queues-transfer-$queues_theme"
    queues_saw '^output O1000.nc: Succès$' 15
    compgen -G "$queues_root-machines/*/remote/O1000.nc" >/dev/null || fail "O1000.nc did not reach the machine's folder"
    ok "the transfer went through its states to Succès and the program is on the machine"

    xdotool mousemove 240 184 sleep 0.15 click --repeat 2 --delay 80 1 || fail "xdotool double click"  # O1000 on the machine
    queues_saw '^receiving O1000: En attente de transfert$'
    queues_saw '^receiving O1000: Succès$' 15
    queues_saw '^input O1000: Succès$'
    ok "opening O1000 on the machine fetched it through the receiving queue into the input queue"
    queues_press 1073 442  # the input element's menu
    click 932 478  # "Ouvrir"
    queues_saw '^opened O1000 [0-9][0-9]*$'
    ok "the received program opens in a read-only tab"
    xdotool mousemove 600 600
    shoot "queues-fetched-$queues_theme"

    click 18 158  # "Machine hors ligne", the stand-in's fault switch
    queues_saw '^offline on$'
    before="$(queues_count '^output O1000.nc: Prêt$')"
    click 85 125
    wait_for 10 bash -c "[[ \$(grep -c '^output O1000.nc: Prêt\$' '$queues_log') -gt $before ]]" || fail "the second append did not arrive"
    queues_press 1020 177  # the second element's transfer button
    queues_saw '^error O1000.nc: the machine does not answer$' 15
    grep -q '^output O1000.nc: Erreur de transfert$' "$queues_log" || fail "no transfer error state"
    grep -q '^O1000 (FACE)$' "$queues_root/NC/O1000.nc" || fail "the user's program changed"
    ok "the failed transfer shows its error; the program in the file space is untouched"
    xdotool mousemove 600 600
    shoot "queues-error-$queues_theme"
    click 1048 213  # "Détails" of the error strip
    shoot "queues-error-details-$queues_theme"
    key Escape
    kill_program
  done
fi
