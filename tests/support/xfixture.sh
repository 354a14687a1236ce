#!/bin/sh
# The X server of the window tests.
#   xfixture.sh start DIR [mwm]   start Xvfb (and mwm), write DIR/display
#   xfixture.sh start DIR mwm-pointer   the same, mwm's keyboard focus
#                                 following the pointer
#   xfixture.sh stop DIR          stop exactly the processes started above
# DIR/display holds the display name (":N"); DIR/*.pid the process ids.
set -eu
cmd=$1
dir=$2

fontpath=/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi/:unscaled,/usr/share/fonts/X11/100dpi/:unscaled

# Stops the process whose id is in file $1, when it still runs the program $2.
stop_one() {
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  rm -f "$1"
  [ -n "$pid" ] || return 0
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "$2"; then
    kill "$pid" 2>/dev/null || true
    n=0
    while kill -0 "$pid" 2>/dev/null && [ $n -lt 20 ]; do sleep 0.1; n=$((n + 1)); done
    kill -9 "$pid" 2>/dev/null || true
  fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  stop_one "$dir/mwm.pid" mwm
  stop_one "$dir/xvfb.pid" Xvfb
  rm -f "$dir/display" "$dir/displayfd" "$dir/mwm.log"
  # -noreset: a server that resets when its last client leaves refuses the
  # next test's program while it does.
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 -dpi 100 -fp "$fontpath" \
    3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  n=0
  while ! grep -q '[0-9]' "$dir/displayfd" 2>/dev/null; do
    if ! kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || [ $n -ge 300 ]; then
      echo "Xvfb did not start:" >&2
      cat "$dir/xvfb.log" >&2
      exit 1
    fi
    sleep 0.1
    n=$((n + 1))
  done
  display=":$(tr -dc '0-9' <"$dir/displayfd")"
  if [ "${3:-}" = mwm-pointer ]; then
    # In the server's resources, so that mwm and the program both read it.
    echo "Mwm*keyboardFocusPolicy: pointer" | DISPLAY=$display xrdb -merge
  fi
  if [ "${3:-}" = mwm ] || [ "${3:-}" = mwm-pointer ]; then
    # mwm announces itself on the root window once it manages windows; one
    # that could not connect is started again.
    n=0
    while ! DISPLAY=$display xprop -root _MOTIF_WM_INFO 2>/dev/null | grep -q ' = '; do
      if [ ! -f "$dir/mwm.pid" ] || ! kill -0 "$(cat "$dir/mwm.pid")" 2>/dev/null; then
        DISPLAY=$display mwm >>"$dir/mwm.log" 2>&1 &
        echo $! >"$dir/mwm.pid"
      fi
      if [ $n -ge 300 ]; then
        echo "mwm did not start:" >&2
        cat "$dir/mwm.log" >&2
        exit 1
      fi
      sleep 0.1
      n=$((n + 1))
    done
  fi
  echo "$display" >"$dir/display"
  ;;
stop)
  stop_one "$dir/mwm.pid" mwm
  stop_one "$dir/xvfb.pid" Xvfb
  rm -f "$dir/display" "$dir/displayfd"
  ;;
*)
  echo "usage: $0 start DIR [mwm] | stop DIR" >&2
  exit 2
  ;;
esac
