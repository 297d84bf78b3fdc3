#!/usr/bin/env bash
# Runs a Qt Quick Test program over the tst_*.qml files of a folder on a
# fresh X display (Xvfb) of the given size with a window manager (openbox),
# so that the window's size limits, its moves and its maximised state go
# through a real window manager. Without Xvfb or openbox the run is skipped
# (exit code 77) with a message.
# Usage: run_window_wm.sh <quick test program> <qml folder> <WIDTHxHEIGHT>
set -euo pipefail
program="$1"
folder="$2"
screen="$3"
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed; the window manager checks need Xvfb and openbox"
    exit 77
  fi
done
# libxkbcommon-x11 strndup()s keymap names that are not NUL-terminated
# within their buffer (see ../screenshot/run_window_shot.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
work="$(mktemp -d "${TMPDIR:-/tmp}/devemu_wm_XXXXXX")"
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 600); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# The display number comes once Xvfb listens; on a loaded machine the first
# client can still be turned away, so wait until the root window answers.
for _ in $(seq 1 600); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done
xprop -root >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer"; cat "$work/xvfb.log"; exit 1; }
export QT_QPA_PLATFORM=xcb
# No session bus here (see ../screenshot/run_window_restore.sh).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
export QT_QUICK_BACKEND=software
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# openbox owns the screen's window-manager selection once it runs; one that
# ends before it does (the display refused it) is started again.
for attempt in 1 2 3; do
  openbox >>"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 300); do
    wm_running && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  wm_running && break
done
wm_running || {
  echo "openbox did not start"
  cat "$work/openbox.log" "$work/xvfb.log"
  exit 1
}
echo "screen $screen, openbox running"
"$program" -input "$folder"
