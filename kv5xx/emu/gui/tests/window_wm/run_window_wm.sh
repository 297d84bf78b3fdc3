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
for tool in Xvfb openbox wmctrl; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed; the window manager checks need Xvfb, openbox and wmctrl"
    exit 77
  fi
done
# libxkbcommon-x11 strndup()s keymap names that are not NUL-terminated
# within their buffer (see ../screenshot/run_window_shot.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"
work="$(mktemp -d "${TMPDIR:-/tmp}/devemu_wm_XXXXXX")"
xvfb_pid=""
wm_pid=""
emu_pid=""
# shellcheck source=../support/x_display.sh
source "$(dirname "$0")/../support/x_display.sh"
trap end_x_session EXIT

start_xvfb "$screen" || exit 1
start_openbox || exit 1
echo "screen $screen, openbox running"
"$program" -input "$folder"
