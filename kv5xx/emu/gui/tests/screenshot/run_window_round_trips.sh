#!/usr/bin/env bash
# devemu's window, maximised and un-maximised through the window manager
# again and again, always comes back to its windowed geometry: a copy of the
# program with the model's records stored, on a fresh X display (Xvfb) with
# openbox. Un-maximising, openbox first shows the windowed window at the
# maximised size and only then restores it; the window must take nothing
# from that passing size. First <round trips> maximise/un-maximise round
# trips in one run, then <restarts> starts left maximised (the model comes
# in while the window is maximised), each un-maximised: every time the
# client area must come back to the place and size it had before the first
# maximising, and stay there.
# Usage: run_window_round_trips.sh <devemu> <store_panel_records> <WIDTHxHEIGHT> <model> <round trips> <restarts>
set -euo pipefail
# libxkbcommon-x11 strndup()s keymap names that are not NUL-terminated within
# their buffer (see run_window_shot.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
devemu="$1"
store="$2"
screen="$3"
model="$4"
round_trips="$5"
restarts="$6"
screen_width="${screen%x*}"
work="$(mktemp -d "${TMPDIR:-/tmp}/devemu_trips_XXXXXX")"
xvfb_pid=""
wm_pid=""
emu_pid=""
# shellcheck source=../support/x_display.sh
source "$(dirname "$0")/../support/x_display.sh"
trap end_x_session EXIT

copy_emulator "$devemu"
"$store" "$work/app/storage" "$model" || fail_window_run "the $model records were not stored"

start_xvfb "$screen" || fail_window_run "Xvfb did not start"
start_openbox || fail_window_run "openbox did not start"

# The title names the model once the window has taken it in (KV520 as KV-520).
titled() {
  wmctrl -l | grep "Emulator" | grep -q " ${model/KV/KV-} "
}

# The client area has held one geometry for a second; it is printed.
held_geometry() {
  local first second
  first="$(emulator_client_geometry)" || return 1
  sleep 1
  second="$(emulator_client_geometry)" || return 1
  [ "$first" = "$second" ] && echo "$second"
}

maximised_by_the_window_manager() {
  local x y w h
  emulator_window_maximised || return 1
  read -r x y w h <<<"$(emulator_client_geometry)" || return 1
  [ "$w" -ge $((screen_width - 10)) ]
}

maximise() {
  wmctrl -i -r "$(emulator_window_id)" -b add,maximized_vert,maximized_horz
  WAIT_SECONDS=30 wait_for maximised_by_the_window_manager ||
    fail_window_run "$1: the window manager did not maximise the window: $(emulator_client_geometry)"
}

at_windowed_geometry() {
  [ "$(emulator_client_geometry)" = "$windowed" ]
}

# Un-maximises and checks the window comes back to the windowed geometry and
# stays there (a request made from the passing size would come after the
# window manager's restore).
unmaximise() {
  wmctrl -i -r "$(emulator_window_id)" -b remove,maximized_vert,maximized_horz
  WAIT_SECONDS=30 wait_for at_windowed_geometry ||
    fail_window_run "$1: un-maximised at $(emulator_client_geometry), not at its windowed $windowed"
  sleep 1
  at_windowed_geometry || fail_window_run "$1: un-maximised, then moved to $(emulator_client_geometry) from its windowed $windowed"
  ! emulator_window_maximised || fail_window_run "$1: still maximised"
}

start_emulator 0
WAIT_SECONDS=120 wait_for titled || fail_window_run "the window's title does not name the $model: $(wmctrl -l)"
windowed="$(WAIT_SECONDS=60 wait_for held_geometry)" || fail_window_run "the window did not settle"
echo "windowed at $windowed (x y width height)"

for n in $(seq 1 "$round_trips"); do
  maximise "round trip $n"
  unmaximise "round trip $n"
done
echo "$round_trips round trips back at $windowed"

maximise "before the restarts"
wait_for stored_maximised || fail_window_run "the maximised state was not stored"
close_emulator 0

for n in $(seq 1 "$restarts"); do
  start_emulator "$n"
  WAIT_SECONDS=30 wait_for maximised_by_the_window_manager ||
    fail_window_run "start $n: the window came back mapped but not maximised"
  WAIT_SECONDS=120 wait_for titled || fail_window_run "start $n: the title does not name the $model"
  unmaximise "start $n"
  maximise "start $n"
  wait_for stored_maximised || fail_window_run "start $n: the maximised state was not stored"
  close_emulator "$n"
done
echo "$restarts maximised restarts back at $windowed"
