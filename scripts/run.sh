#!/usr/bin/env bash
# Installs what is missing, builds an optimised program, and runs it.
# PROGRAM chooses it (devemu by default, or dbsvc); arguments are passed on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build_dir="${BUILD_DIR:-$root/build-run}"
BUILD_DIR="$build_dir" BUILD_TYPE="${BUILD_TYPE:-Release}" SANITIZE=none \
  "$root/scripts/build.sh" -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF
prog="${PROGRAM:-devemu}"
if [ -x "$build_dir/$prog" ]; then
  exec "$build_dir/$prog" "$@"
fi
echo "The build is done. '$prog' is not built yet: once it exists, this command runs $build_dir/$prog."
