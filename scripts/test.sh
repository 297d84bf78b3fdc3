#!/usr/bin/env bash
# Installs what is missing, checks the layers, builds the sanitized test build
# (ASan + UBSan, scripts/build.sh), and runs every test: CTest, and beside it
# the short fuzzing runs when clang is present. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stage_start=$SECONDS
# Prints how long the stage that just ended took (CI time is a budget).
stage_done() {
  echo "test.sh: $1 took $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
"$root/scripts/install-deps.sh"
# Includes point down the layers of layers.txt; a wrong one fails before the build.
python3 "$root/scripts/check-layers.py"
stage_done "installing and checking"
"$root/scripts/build.sh"
stage_done "building"
build_dir="${BUILD_DIR:-$root/build}"

# Services the tests need (a throwaway PostgreSQL cluster and so on) are
# started by the helpers in scripts/test-env.d/, each sourced in turn.
if [ -d "$root/scripts/test-env.d" ]; then
  for f in "$root"/scripts/test-env.d/*.sh; do
    [ -e "$f" ] || continue
    # shellcheck disable=SC1090
    source "$f"
  done
fi

# The short fuzzing runs go on beside CTest at the lowest priority: most
# tests spend their time waiting on sockets and timers, and the fuzzers take
# the cores those leave idle (each runs for a fixed time, whatever it gets).
# Their output follows CTest's.
fuzz_status=0
fuzz_pid=""
if [ -x "$root/scripts/fuzz.sh" ]; then
  fuzz_log="$(mktemp)"
  nice -n 19 "$root/scripts/fuzz.sh" >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
fi

# The test build runs under AddressSanitizer and UndefinedBehaviorSanitizer;
# any report ends its test with a failure.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
ctest_status=0
# Twice as many tests as cores at a time, since they mostly wait.
ctest --test-dir "$build_dir" --output-on-failure -j "${CTEST_JOBS:-$((2 * $(nproc)))}" --timeout 600 || ctest_status=$?
stage_done "testing"
if [ -n "$fuzz_pid" ]; then
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$fuzz_log"
  rm -f "$fuzz_log"
  stage_done "waiting for the fuzzing runs"
fi
[ "$ctest_status" -eq 0 ] || exit "$ctest_status"

if [ "$fuzz_status" -ne 0 ]; then
  echo "test.sh: the fuzzing runs failed (see above)"
  exit "$fuzz_status"
fi
