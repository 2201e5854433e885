#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: on the
# Release configuration that ./run.sh builds (cmake/release.cmake), which is
# what users run, and on Debug with AddressSanitizer and UBSan.
# VELTRA_CONFIGS="release" or "debug" runs one of them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh

# Lets ccache reuse objects across clones in other folders (CI builds a fresh
# clone each time).
export CCACHE_BASEDIR="$PWD"
# Debug builds carry -g, and ccache then hashes the build folder too unless
# told not to: every clone would miss the cache.
export CCACHE_NOHASHDIR=1
JOBS="${JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

for config in ${VELTRA_CONFIGS:-release debug}; do
  case "$config" in
    release)
      dir="${RELEASE_BUILD_DIR:-build-release}"
      cmake -C cmake/release.cmake -S . -B "$dir" -G Ninja -DVELTRA_BUILD_TESTS=ON >/dev/null ;;
    debug)
      dir="${BUILD_DIR:-build-test}"
      cmake -S . -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug \
        -DVELTRA_SANITIZE="${VELTRA_SANITIZE:-ON}" \
        -DVELTRA_BUILD_TESTS=ON \
        -DVELTRA_WERROR=ON >/dev/null ;;
    *) echo "test.sh: unknown configuration '$config' (release or debug)" >&2; exit 2 ;;
  esac
  echo "test.sh: $config build in $dir"
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 600
done
