#!/usr/bin/env bash
# The window system asks the start-up's mode question to close (WM_DELETE_WINDOW, what a window
# manager sends for Alt+F4 or a close from the task bar): the program quits, exit status 0, and never
# maps a main window.
#
# The waits are hang guards only. That no main window came is proven by the window system, not by
# waiting a while: a watcher it tells of every window mapped on the display runs from before the
# program starts until after the program has gone.
set -euo pipefail
program="$1"

source "$(dirname "$0")/program-test-preamble.sh" Xvfb xdotool python3

inner='
  program="$0"; closer="$1"; watcher="$2"; work="$3"
  python3 "$closer" intern

  guard=60
  fifo="$work/watch"
  mkfifo "$fifo"
  python3 "$watcher" <"$fifo" >"$work/maps" & watching=$!
  exec 3>"$fifo"
  started=$SECONDS
  until grep -q "^ready$" "$work/maps"; do
    kill -0 "$watching" 2>/dev/null || { echo "the map watcher failed" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "the map watcher was not ready after ${guard} s (hang guard)" >&2; exit 1; }
    sleep 0.05
  done

  "$ZEL_CRASH_REPORT" "$program" >/dev/null 2>&1 & pid=$!
  trap "exec 3>&-; kill $pid 2>/dev/null; wait $pid 2>/dev/null; wait $watching 2>/dev/null" EXIT

  source "$ZEL_MODE_WINDOW"
  wait_for_mode_window "$pid" "$program"

  # Every map the watcher reports after this mark came after the close request.
  echo "mark close requested" >&3
  started=$SECONDS
  until grep -q "^close requested$" "$work/maps"; do
    (( SECONDS - started < guard )) || { echo "the map watcher did not answer its mark after ${guard} s (hang guard)" >&2; exit 1; }
    sleep 0.05
  done
  python3 "$closer" "$mode_window"

  started=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    (( SECONDS - started < guard )) || { echo "the program still runs ${guard} s after its mode window was asked to close (hang guard)" >&2; exit 1; }
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || { echo "the program exited with status $status" >&2; exit 1; }
  echo "the program quit with status 0"

  # Everything the program asked of the display is done once it has gone; the watcher syncs with
  # the server before it reports the last maps.
  exec 3>&-
  wait "$watching"
  grep -q "^done$" "$work/maps" || { echo "the map watcher did not finish: $(cat "$work/maps")" >&2; exit 1; }
  cat "$work/maps"

  # Closing the question maps nothing at all, and before it no main window was mapped either.
  if sed -n "/^close requested$/,\$p" "$work/maps" | grep "^mapped" >&2; then
    echo "windows were mapped after the close request" >&2
    exit 1
  fi
  if grep -E "^mapped [^ ]+ [^ ]+ ZEL - Kelvora$" "$work/maps" >&2; then
    echo "a main window was mapped" >&2
    exit 1
  fi
  echo "no window was mapped after the close request, no main window at all"'

# -noreset (with-display) keeps the interned atoms alive while no client is connected.
HOME="$work" XDG_CONFIG_HOME="$work/config" \
  "$(dirname "$0")/../support/with-display" bash -c "$inner" "$program" \
  "$(dirname "$0")/close-window.py" "$(dirname "$0")/window-maps.py" "$work"
