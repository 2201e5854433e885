#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Veltra Edit
# needs. Fast when all is present: dpkg is asked first and apt-get runs only for
# what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config python3 git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-l10n-tools
  qt6-image-formats-plugins
  libgl-dev libxkbcommon-dev libxcb1-dev
  qcoro-qt6-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libspdlog-dev libfmt-dev nlohmann-json3-dev libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-jinja2
  libpcre2-dev
  xvfb xauth x11-apps x11-utils imagemagick xdotool xclip openbox
  fonts-jetbrains-mono fonts-dejavu-core
)
# npm may come from outside Debian (a newer Node.js); only ask for Debian's
# when there is none at all.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(nodejs npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Fluent icon set comes from npm, pinned by package-lock.json.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ -f "$root/package.json" && ! -d "$root/node_modules/@fluentui/svg-icons" ]]; then
  echo "install-deps: installing the icon package"
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
fi
