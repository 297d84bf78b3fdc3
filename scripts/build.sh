#!/usr/bin/env bash
# Configures and builds the project into ${BUILD_DIR:-build}.
#   BUILD_TYPE  CMake build type (default RelWithDebInfo)
#   SANITIZE    address (default: AddressSanitizer with UndefinedBehaviorSanitizer,
#               the build the tests run in), thread, or none
#   JOBS        parallel jobs (default: all cores)
# Further arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"
sanitize="${SANITIZE:-address}"
[ "$sanitize" = "none" ] && sanitize=""

# ccache keys on paths relative to the tree, so a clone in another folder
# (CI's) hits the entries this one made.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DVT_SANITIZE="$sanitize" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs"
