#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Does nothing (apart from a quick dpkg query) when all of them are present.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev
  # Qt 6 and the QML modules the views import
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libgl-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtquick-templates
  qml6-module-qt-labs-settings qml6-module-qttest qml6-module-qtqml-workerscript
  # command line, HTTP server, database
  libboost-dev libboost-program-options-dev libboost-system-dev
  librestinio-dev libfmt-dev libsoci-dev libpq-dev postgresql libhttp-parser-dev
  # dbsvc end-to-end tests and its load test (pgbench comes with postgresql),
  # and the connection pooler its tests put in front of the database
  curl wrk pgbouncer
  # TLS and media
  libssl-dev openssl libopus-dev libsoxr-dev libwebrtc-audio-processing-dev
  libmp3lame-dev libtwolame-dev libasound2-dev
  # command-line tools the media tests make their WAVE and MPEG files with
  sox lame twolame
  # headless GUI tests, and a font with the arrow glyphs the panel views use
  xvfb xauth fonts-symbola
  # a window manager and its tools for the maximised-window restore test
  openbox wmctrl x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
