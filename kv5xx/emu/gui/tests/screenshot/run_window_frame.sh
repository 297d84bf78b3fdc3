#!/usr/bin/env bash
# devemu's window and the window manager's frame around it stay inside the
# screen, in the screen's own pixels, at an interface scale: a copy of the
# program in an empty folder, with the model's records and the scale stored
# before its first start, on a fresh X display (Xvfb) with openbox. Once the
# window is mapped, its client area (xwininfo) and the frame's extents
# (_NET_FRAME_EXTENTS) must come to lie inside the screen and stay there.
# Usage: run_window_frame.sh <devemu> <store_panel_records> <WIDTHxHEIGHT> <scale> <model>
set -euo pipefail
# libxkbcommon-x11 strndup()s keymap names that are not NUL-terminated within
# their buffer (see run_window_shot.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
devemu="$1"
store="$2"
screen="$3"
scale="$4"
model="$5"
screen_width="${screen%x*}"
screen_height="${screen#*x}"
work="$(mktemp -d "${TMPDIR:-/tmp}/devemu_frame_XXXXXX")"
xvfb_pid=""
wm_pid=""
emu_pid=""
# shellcheck source=../support/x_display.sh
source "$(dirname "$0")/../support/x_display.sh"
trap end_x_session EXIT

copy_emulator "$devemu"
"$store" "$work/app/storage" "$model" || fail_window_run "the $model records were not stored"
printf '[General_settings]\nappScale=%s\ninitialized=true\n' "$scale" >"$ini"

start_xvfb "$screen" || fail_window_run "Xvfb did not start"
start_openbox || fail_window_run "openbox did not start"

# "x y width height left right top bottom" of the client area and the frame.
geometry() {
  local client extents
  client="$(emulator_client_geometry)" || return 1
  extents="$(xprop -id "$(emulator_window_id)" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ',')"
  [ -n "$extents" ] || return 1
  echo "$client $extents"
}

described() {
  local x y w h left right top bottom
  read -r x y w h left right top bottom <<<"$(geometry)"
  echo "client ${w}x${h} at $x,$y, frame $((w + left + right))x$((h + top + bottom)) at $((x - left)),$((y - top))"
}

frame_inside() {
  local x y w h left right top bottom
  read -r x y w h left right top bottom <<<"$(geometry)" || return 1
  [ -n "$bottom" ] || return 1
  [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
    [ $((x + w + right)) -le "$screen_width" ] && [ $((y + h + bottom)) -le "$screen_height" ]
}

TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" "$work/app/devemu" >"$work/devemu.out" 2>&1 &
emu_pid=$!
wait_for emulator_window_mapped || fail_window_run "the window was not mapped"
# The window is mapped at its first, small size and takes the model's once
# the title names the model (KV514 as KV-514).
titled() {
  wmctrl -l | grep "Emulator" | grep -q " ${model/KV/KV-} "
}
wait_for titled || fail_window_run "the window's title does not name the $model: $(wmctrl -l)"
# The window fits itself to the model and the frame as soon as it learns
# them: a few seconds at most, however slow the start was.
WAIT_SECONDS=30 wait_for frame_inside || fail_window_run "$model at scale $scale on $screen: the frame is not inside the screen: $(described)"
# Still inside once the window manager and the window have settled.
sleep 3
frame_inside || fail_window_run "$model at scale $scale on $screen: the frame left the screen: $(described)"
echo "$model at scale $scale on $screen: $(described)"
wmctrl -i -c "$(emulator_window_id)"
code=0
wait "$emu_pid" || code=$?
emu_pid=""
[ "$code" -eq 0 ] || fail_window_run "devemu ended with exit code $code"
