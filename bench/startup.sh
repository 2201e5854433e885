#!/usr/bin/env bash
# bench/startup.sh EXE PEER_EXE [RUNS]
#
# Start-up and idle memory of the program beside a peer editor (for example
# GCodeWorkShop's `bin/gcodeworkshop`), in one run on one Xvfb, the two
# started in turn RUNS times (default 11) each: per start, the ms from exec
# to its first window mapped and to that window painted (startup_probe.c,
# built here with cc and Xlib; the same rule for both programs), then, 2 s
# later, its VmRSS and PSS (/proc/PID/status, smaps_rollup). Prints each
# start, then the median and range of every figure per program.
#
# Each program has a throw-away profile of its own (ours with the agreement
# accepted, so the home page is what shows). The first start of each writes
# its default settings and is not counted: the others read them, as a warm
# start does. The display is :79 unless DISPLAY_NUMBER names another (or
# :79 is taken; then the first free one after it).
#
# BASELINE=OTHER_EXE adds an earlier build of the program as a third
# entry ("base", with a profile of its own), started in turn with the two
# others: a change is measured against what it replaced in the same run.
set -euo pipefail

exe=$(realpath "${1:?usage: startup.sh EXE PEER_EXE [RUNS]}")
peer=$(realpath "${2:?usage: startup.sh EXE PEER_EXE [RUNS]}")
base=${BASELINE:+$(realpath "$BASELINE")}
runs=${3:-11}
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=SCRIPTDIR/../scripts/screens/lib.sh
source "$here/../scripts/screens/lib.sh"
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT

cc -O2 -o "$work/startup_probe" "$here/startup_probe.c" -lX11

n=${DISPLAY_NUMBER:-79}
while [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
# shellcheck disable=SC2034 # lib.sh's cleanup ends it
xvfb_pid=$!
export DISPLAY=":$n"
wait_for 10 xdotool getmouselocation >/dev/null 2>&1 || { echo "Xvfb did not come up" >&2; exit 1; }

# The environments are read through a name reference in one(), and
# make_profile (lib.sh) sets profile.
names=(ours)
# shellcheck disable=SC2034,SC2154
if [[ -n "$base" ]]; then
  make_profile "$work/base"
  base_env=("${env_vars[@]}")
  base_profile=$profile
  names+=(base)
fi
names+=(peer)
make_profile "$work/ours"
# shellcheck disable=SC2034
ours_env=("${env_vars[@]}")
ours_profile=$profile
mkdir -p "$work/peer/home" "$work/peer/runtime" && chmod 700 "$work/peer/runtime"
peer_env=(HOME="$work/peer/home" XDG_CONFIG_HOME="$work/peer/home/.config" XDG_DATA_HOME="$work/peer/home/.local/share"
  XDG_RUNTIME_DIR="$work/peer/runtime" DISPLAY="$DISPLAY")

# one NAME: starts the program NAME once; prints "mapped painted rss_kib pss_kib".
one() {
  local name=$1 pid line
  if [[ $name == ours || $name == base ]]; then
    local p=$ours_profile program=$exe
    [[ $name == base ]] && p=$base_profile program=$base
    # A killed run leaves its single-instance lock and socket behind: every
    # start finds none, as after a clean exit.
    rm -rf "$p/tmp" "$p/runtime"/veltrasorbec_* && mkdir -p "$p/tmp"
    local -n vars=${name}_env
    line=$(cd "$work" && env "${vars[@]}" "$work/startup_probe" "$work/pid" "$program" 2>>"$work/$name.log")
  else
    rm -rf "${work:?}/peer/runtime"/*
    line=$(cd "$work" && env "${peer_env[@]}" "$work/startup_probe" "$work/pid" "$peer" 2>>"$work/peer.log")
  fi
  pid=$(cat "$work/pid")
  sleep 2
  local rss pss
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  kill "$pid" 2>/dev/null || true
  # Not a child of this shell (the probe forked it): wait for it to go.
  local waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 100)); do sleep 0.05; waited=$((waited + 1)); done
  kill -9 "$pid" 2>/dev/null || true
  echo "$line $rss $pss"
}

declare -A results
for i in $(seq 0 "$runs"); do
  for name in "${names[@]}"; do
    read -r mapped paint rss pss < <(one "$name")
    if ((i == 0)); then
      echo "$name first start (writes the settings): mapped $mapped ms, painted $paint ms"
      continue
    fi
    echo "$name run $i: mapped $mapped ms, painted $paint ms, idle RSS $((rss / 1024)) MiB, PSS $((pss / 1024)) MiB"
    results[$name.mapped]+="$mapped "
    results[$name.painted]+="$paint "
    results[$name.rss]+="$((rss / 1024)) "
    results[$name.pss]+="$((pss / 1024)) "
  done
done

# summary VALUES...: "median (min-max)".
summary() {
  printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s (%s-%s)", a[int((NR + 1) / 2)], a[1], a[NR] }'
}
echo "medians of $runs warm starts each, $(uptime | sed 's/.*load/load/'):"
for name in "${names[@]}"; do
  # shellcheck disable=SC2086 # the lists are space-separated numbers
  echo "  $name: mapped $(summary ${results[$name.mapped]}) ms, painted $(summary ${results[$name.painted]}) ms," \
    "idle RSS $(summary ${results[$name.rss]}) MiB, PSS $(summary ${results[$name.pss]}) MiB"
done
