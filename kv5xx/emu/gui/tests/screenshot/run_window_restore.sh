#!/usr/bin/env bash
# devemu's window left maximised comes back mapped and maximised, start after
# start, under a real window manager: a copy of the program in an empty
# folder on a fresh X display (Xvfb) with openbox. The first start is
# maximised through the window manager (as a user's title-bar button does)
# and closed through it; each later start must map the window maximised
# (the window manager's _NET_WM_STATE), and close again with exit code 0
# and the maximised state stored. Last, the window manager restores the
# window, which must come back to its windowed size, not the maximised one,
# and later starts must come back windowed at that size.
# Usage: run_window_restore.sh <devemu> [<starts>]
set -euo pipefail
# libxkbcommon-x11 strndup()s keymap names that are not NUL-terminated within
# their buffer (see run_window_shot.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
devemu="$1"
starts="${2:-5}"
work="$(mktemp -d "${TMPDIR:-/tmp}/devemu_restore_XXXXXX")"
xvfb_pid=""
wm_pid=""
emu_pid=""
# shellcheck source=../support/x_display.sh
source "$(dirname "$0")/../support/x_display.sh"
trap end_x_session EXIT

copy_emulator "$devemu"

start_xvfb 1920x1080 || fail_window_run "Xvfb did not start"
start_openbox || fail_window_run "openbox did not start"

start_emulator 0
wmctrl -i -r "$(emulator_window_id)" -b add,maximized_vert,maximized_horz
wait_for emulator_window_maximised || fail_window_run "start 0: the window manager did not maximise the window"
wait_for stored_maximised || fail_window_run "start 0: the maximised state was not stored"
close_emulator 0
stored_maximised || fail_window_run "start 0: closing dropped the maximised state"

for n in $(seq 1 "$starts"); do
  start_emulator "$n"
  wait_for emulator_window_maximised || fail_window_run "start $n: the window came back mapped but not maximised"
  # A window hidden and shown again while it starts can be mapped for a
  # moment and then lost: it must still be there once the start has settled.
  sleep 2
  emulator_window_mapped && emulator_window_maximised || fail_window_run "start $n: the window did not stay mapped and maximised"
  echo "start $n: maximised after ${SECONDS} s"
  close_emulator "$n"
  stored_maximised || fail_window_run "start $n: closing dropped the maximised state"
done

# The window manager's restore returns to the windowed size of the model
# (first start: the KV522, 1408 x 226).
start_emulator restore
wait_for emulator_window_maximised || fail_window_run "restore: the window came back mapped but not maximised"
wmctrl -i -r "$(emulator_window_id)" -b remove,maximized_vert,maximized_horz
windowed_size() {
  wmctrl -l -G | awk '/Emulator/ { print $5 "x" $6; exit }'
}
back_to_windowed() {
  [ "$(windowed_size)" = 1408x226 ]
}
wait_for back_to_windowed || fail_window_run "restore: the window came back at $(windowed_size), not its windowed 1408x226"
echo "restore: back at $(windowed_size)"
# Closed only once the program has taken the restore in, as it took the
# maximising in above: the window manager's new size shows before the
# program has handled its state change, and on a loaded machine a close at
# once could come first.
stored_windowed() { ! stored_maximised; }
wait_for stored_windowed || fail_window_run "restore: the windowed state was not stored"
close_emulator restore

# Left windowed, it comes back windowed at that size, start after start.
for n in $(seq 1 "$starts"); do
  start_emulator "windowed $n"
  sleep 2
  emulator_window_mapped || fail_window_run "windowed start $n: the window did not stay mapped"
  ! emulator_window_maximised || fail_window_run "windowed start $n: the window came back maximised"
  back_to_windowed || fail_window_run "windowed start $n: the window came back at $(windowed_size), not 1408x226"
  echo "windowed start $n: mapped at $(windowed_size)"
  close_emulator "windowed $n"
done
echo "every start came back mapped, maximised or windowed as it was left"
