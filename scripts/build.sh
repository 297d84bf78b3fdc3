#!/usr/bin/env bash
# Configures and builds the project into ${BUILD_DIR:-build}.
#   BUILD_TYPE  CMake build type (default RelWithDebInfo)
#   SANITIZE    address (default: AddressSanitizer with UndefinedBehaviorSanitizer,
#               the build the tests run in), thread, or none
#   JOBS        parallel jobs (default: all cores)
# Further arguments go to CMake's configure step.
# The address build uses clang when it is installed, and then holds the
# libFuzzer targets too (scripts/fuzz.sh runs them); the others use g++.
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

cc=gcc cxx=g++
if [ "$sanitize" = "address" ] && command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1; then
  cc=clang cxx=clang++
fi
# A build folder keeps the compiler it was configured with: one made with
# the other compiler is configured afresh.
cache="$build_dir/CMakeCache.txt"
if [ -f "$cache" ]; then
  configured="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")"
  if [ "$(realpath -q "$configured" || true)" != "$(realpath "$(command -v "$cxx")")" ]; then
    echo "build.sh: $build_dir was configured with ${configured:-another compiler}; configuring it afresh with $cxx"
    rm -rf "$cache" "$build_dir/CMakeFiles"
  fi
fi
compilers=()
[ -f "$cache" ] || compilers=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")

cmake -S "$root" -B "$build_dir" -G Ninja "${compilers[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DVT_SANITIZE="$sanitize" "$@" >/dev/null
cmake --build "$build_dir" -j "$jobs"
