# Sourced by the window scripts that run devemu or a test program on a real
# X display. The caller sets `work` (its private folder) and the process ids
# `xvfb_pid`, `wm_pid` and `emu_pid` (empty until started), and traps EXIT
# with end_x_session; each function returns non-zero after printing what the
# server said when it fails.

# end_x_session: the window scripts' EXIT trap. devemu goes first (killed, so
# that it stores nothing more), then the window manager and the X server, and
# the work folder with them.
end_x_session() {
  [ -n "${emu_pid:-}" ] && kill -KILL "$emu_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# fail_window_run <message>: ends a script that runs devemu with the message,
# the end of devemu's output (`$work/devemu.out`) and its INI file (`ini`).
fail_window_run() {
  echo "FAIL: $*"
  [ -f "$work/devemu.out" ] && tail -n 20 "$work/devemu.out"
  [ -n "${ini:-}" ] && cat "$ini" 2>/dev/null
  exit 1
}

# start_xvfb <WIDTHxHEIGHT> [further Xvfb arguments]: a fresh Xvfb on a free
# display, DISPLAY set to it once its root window answers, and Qt set up to
# draw there.
start_xvfb() {
  local screen="$1"
  shift
  # Xvfb picks a free display and writes its number to the descriptor.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" "$@" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 1 600); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  # The display number comes once Xvfb listens; on a loaded machine the
  # first client can still be turned away, so wait until the root window
  # answers.
  for _ in $(seq 1 600); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  xprop -root >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer"; cat "$work/xvfb.log"; return 1; }
  export QT_QPA_PLATFORM=xcb
  # No session bus here: Qt's accessibility bridge would look for one on the
  # first control it shows and libdbus's search can block the GUI thread for
  # minutes; an address that is refused at once ends the search.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
  # Qt Quick draws with its software scene graph, whatever the caller's
  # environment says: the X server has no GPU, and the GL driver's own
  # allocations would be reported as leaks when the program ends.
  export QT_QUICK_BACKEND=software
}

x_window_manager_running() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

# start_openbox: openbox on DISPLAY, returned once it owns the screen's
# window-manager selection; one that ends before it does (the display
# refused it) is started again, up to three times.
start_openbox() {
  for _ in 1 2 3; do
    openbox >>"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 300); do
      x_window_manager_running && return 0
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  x_window_manager_running && return 0
  echo "openbox did not start"
  cat "$work/openbox.log" "$work/xvfb.log"
  return 1
}

# devemu's window as the window manager lists it: its id (empty while there
# is none), whether it is mapped.
emulator_window_id() {
  wmctrl -l | awk '/Emulator/ { print $1; exit }'
}

emulator_window_mapped() {
  local id
  id="$(emulator_window_id)"
  [ -n "$id" ] && xwininfo -id "$id" | grep -q "Map State: IsViewable"
}

# wait_for <command...>: waits until the command holds, up to WAIT_SECONDS
# (120 s unless set: a sanitised devemu starts slowly); non-zero when it
# did not.
wait_for() {
  for _ in $(seq 1 $((${WAIT_SECONDS:-120} * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Whether the window manager shows devemu's window maximised (its
# _NET_WM_STATE).
emulator_window_maximised() {
  local id state
  id="$(emulator_window_id)"
  [ -n "$id" ] || return 1
  state="$(xprop -id "$id" _NET_WM_STATE)"
  [[ "$state" == *_NET_WM_STATE_MAXIMIZED_VERT* && "$state" == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

# devemu's client area on the screen as "x y width height" (the X server's
# own figures, the window manager's frame outside them); non-zero while
# there is no window.
emulator_client_geometry() {
  local id info
  id="$(emulator_window_id)"
  [ -n "$id" ] || return 1
  info="$(xwininfo -id "$id")" || return 1
  awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
       /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }' <<<"$info"
}

# The scripts that run devemu itself: a copy of the program in
# `$work/app`, its INI file `ini`.
# copy_emulator <devemu>: the copy, its empty storage folder and private
# temporary and configuration folders; sets `ini`.
copy_emulator() {
  mkdir -p "$work/app/storage" "$work/app/Morvane-Kel" "$work/tmp" "$work/config"
  ln "$1" "$work/app/devemu" 2>/dev/null || cp "$1" "$work/app/devemu"
  ini="$work/app/Morvane-Kel/Vastrel Emulator.ini"
}

# stored_maximised: whether the INI file holds the maximised state.
stored_maximised() {
  grep -q "^isMaximized=true" "$ini" 2>/dev/null
}

# start_emulator <label>: starts the copy and returns once its window is
# mapped (SECONDS counts from the start).
start_emulator() {
  TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" "$work/app/devemu" >"$work/devemu.out" 2>&1 &
  emu_pid=$!
  SECONDS=0
  wait_for emulator_window_mapped || fail_window_run "start $1: the window was not mapped"
  echo "start $1: mapped after ${SECONDS} s"
}

# close_emulator <label>: closes the window through the window manager; devemu
# must end with exit code 0.
close_emulator() {
  wmctrl -i -c "$(emulator_window_id)"
  local code=0
  wait "$emu_pid" || code=$?
  emu_pid=""
  [ "$code" -eq 0 ] || fail_window_run "start $1: devemu ended with exit code $code"
  echo "start $1: closed after ${SECONDS} s"
}
