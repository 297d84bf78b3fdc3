#!/usr/bin/env bash
# Installs what is missing, builds, and runs the emulator (devemu).
# Arguments are passed to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build_dir="${BUILD_DIR:-$root/build}"
prog="${PROGRAM:-devemu}"
if [ -x "$build_dir/$prog" ]; then
  exec "$build_dir/$prog" "$@"
fi
echo "The build is done. '$prog' is not built yet: once it exists, this command runs $build_dir/$prog."
