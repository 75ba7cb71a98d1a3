#!/bin/sh
# Runs a test program on an X display of its own with a window manager: an Xvfb server on a
# free display and openbox, both stopped when the program ends, however it ends. With
# --no-wm the display has no window manager at all (TALMERO_TEST_DESKTOP=bare tells the
# program so).
# Usage: run_under_wm.sh [--openbox-config FILE | --no-wm] PROGRAM [ARGUMENTS...]
set -u
config=
bare=
if [ "${1:-}" = "--openbox-config" ]; then
  config="$2"
  shift 2
elif [ "${1:-}" = "--no-wm" ]; then
  bare=1
  shift
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/talmero-wm.XXXXXX") || exit 1
xvfb=
wm=
program=
stop() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks the first free display and writes its number once it accepts clients; if it
# fails, the pipe closes and the number is empty.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r display <"$work/display"
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

if [ -z "$bare" ]; then
  # openbox with its shipped settings (not the user's) or the given ones, ready once it runs
  # --startup.
  XDG_CONFIG_HOME="$work" XDG_CACHE_HOME="$work" openbox --sm-disable ${config:+--config-file "$config"} \
    --startup "touch $work/ready" >"$work/openbox.log" 2>&1 &
  wm=$!
  tries=0
  until [ -e "$work/ready" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 500 ] || ! kill -0 "$wm" 2>/dev/null; then
      echo "openbox did not start:" >&2
      cat "$work/openbox.log" >&2
      exit 1
    fi
    sleep 0.02
  done
fi

# In the background, so that a signal to this script stops the program too.
QT_QPA_PLATFORM=xcb TALMERO_TEST_DESKTOP=${bare:+bare} "$@" &
program=$!
wait "$program"
status=$?
program=
exit "$status"
