#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer into ${BUILD_DIR:-build-tsan} and runs
# them; a data race or lock-order report fails its test. Run it after touching
# threads or locks; CI runs the ASan/UBSan build instead. Arguments go to
# CTest (for example -R 'SyncManager|Timer').
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build-tsan}"
"$root/scripts/install-deps.sh"
BUILD_DIR="$build_dir" SANITIZE=thread "$root/scripts/build.sh" -DVT_BUILD_BENCH=OFF
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Left out: the tests whose child process dies through the crash handler on
# purpose. The handler formats the stack with the C library's allocating
# helpers (ThreadSanitizer reports each as a signal-unsafe call); the process
# is ending anyway, and a report that blocks is cut off by its alarm.
# Also left out: the window's tests (label gui) and the program tests that
# start devemu with its window (DevemuProcess). Qt's libraries are not built
# with ThreadSanitizer, so it cannot see their own locking and reports races
# inside Qt (QThread, QWaitCondition, QObject::moveToThread) in every test
# that runs Qt's threads; the code of ours below the window has its own
# tests here.
exclude='^(CrashHandler|WatchDogDeathTest|DevemuProcess)$'

export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900 -E "$exclude" -LE gui "$@"
