#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and starts Veltra Edit
# with the given arguments. Without a display the program runs on a virtual
# one and a screenshot is saved to build/run-screenshot.png.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
# Debug builds carry -g, and ccache then hashes the build folder too unless
# told not to: every clone would miss the cache.
export CCACHE_NOHASHDIR=1
cmake -C cmake/release.cmake -S . -B build -G Ninja -DVELTRA_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target veltra_edit

exe=build/veltra_edit/veltra_edit
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$exe" "$@"
fi

echo "run.sh: no display found; starting Veltra Edit on a virtual display (Xvfb)."
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "${app_pid:-}" "$xvfb_pid" 2>/dev/null || true' EXIT INT TERM
sleep 1
DISPLAY="$display" "$exe" "$@" &
app_pid=$!
# A start that hands its files to a running Veltra Edit ends at once, with
# exit code 0: then there is nothing to look at.
for _ in 1 2 3 4 5; do
  sleep 1
  if ! kill -0 "$app_pid" 2>/dev/null; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    echo "run.sh: Veltra Edit ended (exit code $status); a running instance took the files if there was one."
    exit "$status"
  fi
done
if DISPLAY="$display" xwd -root -silent | convert xwd:- build/run-screenshot.png 2>/dev/null; then
  echo "run.sh: screenshot saved to build/run-screenshot.png"
fi
echo "run.sh: Veltra Edit is running on $display; press Ctrl+C to stop."
wait "$app_pid"
