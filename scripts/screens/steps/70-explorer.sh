# shellcheck shell=bash
# The file explorer on a machine's files, hosted by the remote_explorer tool
# beside its library (the program's Local DNC panel will host it later):
# the tool starts the stand-in DNC server through the stand-in native
# library, signs in with its token, creates a machine and browses its own
# files. Checked through what the tool reports on standard output.
# Sourced by drive.sh.

explorer_tool="$(cd "$(dirname "$exe")/.." && pwd)/shared_dnc/remote_explorer"
explorer_log="$work/remote_explorer.log"

explorer_start() {
  : >"$explorer_log"
  # Ports of our own, so that no other local server is met.
  (cd "$work" && exec env "${env_vars[@]}" VELTRA_STANDIN_DNC_PORT=$((20000 + RANDOM % 20000)) \
    VELTRA_STANDIN_DC_PORT=$((40000 + RANDOM % 20000)) "$explorer_tool" "$@") >>"$explorer_log" 2>&1 &
  app_pid=$!
  win="$(timeout 30 xdotool search --sync --onlyvisible --name '^Explorateur$' 2>/dev/null | head -n1)"
  [[ -n "$win" ]] || fail "no explorer window within 30 s (see $explorer_log)"
}
explorer_saw() { wait_for "${2:-10}" grep -q -- "$1" "$explorer_log" || fail "the explorer did not report '$1' (see $explorer_log)"; }

if [[ ! -x "$explorer_tool" ]]; then
  log "remote_explorer is not built ($explorer_tool): the explorer steps are skipped"
else
  for explorer_theme in light dark; do
    begin "the explorer browses a machine's files on the stand-in server ($explorer_theme)"
    if [[ "$explorer_theme" == dark ]]; then explorer_start --dark; else explorer_start; fi
    explorer_saw '^shown veltrafs://machine-rmt\.[0-9a-f-]\{36\}/ 3 sorted Nom asc$' 15
    ok "three entries of the machine's root, sorted by name (tool output)"
    shoot "explorer-$explorer_theme"

    click 1040 145  # the size column's header
    explorer_saw ' sorted Taille asc$'
    click 1040 145
    explorer_saw ' sorted Taille desc$'
    ok "the size column sorts ascending, then descending"
    click 920 145  # the date column's header
    explorer_saw ' sorted Modifié le asc$'
    click 55 145  # the name column's header
    explorer_saw ' sorted Nom asc$'
    click 55 145
    explorer_saw ' sorted Nom desc$'
    ok "the date and name columns sort too (each column that can)"
    click 1040 145
    click 1040 145

    xdotool mousemove 70 174 sleep 0.15 click --repeat 2 --delay 80 1 || fail "xdotool double click"  # on the folder PROG
    explorer_saw '/PROG 1 sorted'
    ok "a double click opens the folder PROG (one entry)"
    shoot "explorer-prog-$explorer_theme"
    click 30 109  # back
    explorer_saw 'shown veltrafs://machine-rmt\.[0-9a-f-]\{36\}/ 3 sorted Taille desc$'
    click 60 109  # forward
    wait_for 10 bash -c "grep -c '/PROG 1 sorted' '$explorer_log' | grep -qx 2" || fail "forward did not show PROG again"
    ok "back shows the root again, forward PROG again"
    click 30 109

    click 1000 109  # the search box
    type_text O2
    key Return
    explorer_saw '/ 1 sorted'
    ok "the search O2 leaves one entry"
    key Escape

    click 70 65  # "Choisir un dossier"
    sleep 1.5
    click 477 192 && sleep 0.6 && click 477 192  # select NC, then unfold it
    shoot "explorer-picker-$explorer_theme"
    click 732 578  # "Select"
    explorer_saw '^picked veltrafs://config/NC$'
    ok "the folder picker answers veltrafs://config/NC"
    kill_program
  done
fi
