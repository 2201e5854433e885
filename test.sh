#!/usr/bin/env bash
# Installs what is missing, builds the test configuration and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh

BUILD_DIR="${BUILD_DIR:-build-test}"
# Lets ccache reuse objects across clones in other folders (CI builds a fresh
# clone each time).
export CCACHE_BASEDIR="$PWD"
# Debug builds carry -g, and ccache then hashes the build folder too unless
# told not to: every clone would miss the cache.
export CCACHE_NOHASHDIR=1
JOBS="${JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DVELTRA_SANITIZE="${VELTRA_SANITIZE:-ON}" \
  -DVELTRA_BUILD_TESTS=ON \
  -DVELTRA_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
