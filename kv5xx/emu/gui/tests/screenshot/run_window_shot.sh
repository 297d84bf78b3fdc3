#!/usr/bin/env bash
# devemu under Xvfb: a copy of the program in an empty folder opens its
# window on a fresh X display (black root, no window manager). The window is
# placed while it still has its first, small size and grows to the model's
# size from there, so the screen is wide enough for the widest front to
# stay on it from that place (2560 x 1440); window_shot
# waits for the window to show the model's front and keeps the screenshot;
# SIGTERM then ends devemu in order. With a record tool, the model's records
# (and the tool's further arguments: dark, dect-board <slot>) are stored in
# the copy's storage folder before it starts; without one the program makes
# its first-start records, which choose the KV522.
# SHOT_SCREEN (WIDTHxHEIGHT) chooses another screen size, to look at the
# window on a smaller screen.
# Usage: run_window_shot.sh <devemu> <window_shot> <png file> <model>
#          [<store_panel_records> [record arguments...]]
set -euo pipefail
# libxkbcommon-x11 (under Qt's xcb platform) strndup()s keymap names that
# are not NUL-terminated within their buffer, which AddressSanitizer's
# strict string checks report as an overflow inside the library; the
# later setting wins over the test run's.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
devemu="$1"
shot="$2"
png="$3"
model="$4"
shift 4
work="$(mktemp -d "${TMPDIR:-/tmp}/devemu_xvfb_XXXXXX")"
xvfb_pid=""
emu_pid=""
wm_pid=""
# shellcheck source=../support/x_display.sh
source "$(dirname "$0")/../support/x_display.sh"
trap end_x_session EXIT

mkdir -p "$work/app/storage" "$work/tmp" "$work/config" "$(dirname "$png")"
ln "$devemu" "$work/app/devemu" 2>/dev/null || cp "$devemu" "$work/app/devemu"
if [ "$#" -gt 0 ]; then
  store="$1"
  shift
  "$store" "$work/app/storage" "$model" "$@"
fi

start_xvfb "${SHOT_SCREEN:-2560x1440}" -br || exit 1

TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" "$work/app/devemu" >"$work/devemu.out" 2>&1 &
emu_pid=$!

status=0
"$shot" "$png" "$model" 120 || status=1

kill -TERM "$emu_pid"
# A devemu that does not end on SIGTERM is a fault of its own: say where
# its threads stand instead of waiting for the test's time-out.
for _ in $(seq 1 600); do
  kill -0 "$emu_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$emu_pid" 2>/dev/null; then
  echo "devemu did not end within 60 s of SIGTERM; its threads:"
  if command -v gdb >/dev/null; then
    gdb -p "$emu_pid" -batch -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' || true
  fi
  echo "its debug log ends:"
  grep -hv "STATISTICS\|^ " "$work"/tmp/devemu.logs/* 2>/dev/null | tail -n 20
  kill -KILL "$emu_pid"
fi
code=0
wait "$emu_pid" || code=$?
emu_pid=""
echo "devemu exit code $code"
if [ "$code" -ne 0 ]; then
  cat "$work/devemu.out"
  status=1
fi
if ! cat "$work"/tmp/devemu.logs/* 2>/dev/null | grep -q "GUI returned  OK"; then
  echo "the debug log has no \"GUI returned  OK\""
  cat "$work"/tmp/devemu.logs/* 2>/dev/null | tail -n 30
  status=1
fi
exit "$status"
