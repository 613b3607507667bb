#!/usr/bin/env bash
# The window system asks the splash to close (WM_DELETE_WINDOW, what a window manager sends for
# Alt+F4 or a close from the task bar) after it appears: the splash goes, because it was asked to,
# and the program carries on to its mode question and, with the manual card clicked, its main window.
#
# How long anything takes proves nothing on a loaded machine, so the cause is proven instead: the
# program is told to hold its splash (it never runs out by itself) and to say on stderr why the
# splash ended. The waits below are hang guards only.
set -euo pipefail
program="$1"

source "$(dirname "$0")/program-test-preamble.sh" Xvfb xdotool python3

inner='
  program="$0"; helper="$1"; work="$2"
  python3 "$helper" intern

  fifo="$work/window-id"
  mkfifo "$fifo"
  python3 "$helper" wait <"$fifo" & sender=$!
  exec 3>"$fifo"

  ZEL_SPLASH_HOLD=1 ZEL_SPLASH_REPORT=1 "$ZEL_CRASH_REPORT" "$program" >/dev/null 2>"$work/stderr" & pid=$!
  trap "exec 3>&-; kill $pid 2>/dev/null; wait $pid 2>/dev/null; wait $sender 2>/dev/null" EXIT

  # Hang guards: each wait gives up after this many seconds, far beyond what any load explains.
  guard=60
  visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

  started=$SECONDS
  until splash=$(visible "^ZEL$") && [[ -n "$splash" ]]; do
    kill -0 "$pid" 2>/dev/null || { echo "program exited before showing its splash" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "no splash after ${guard} s (hang guard)" >&2; exit 1; }
    sleep 0.05
  done

  echo "$splash" >&3
  exec 3>&-

  # Held, the splash cannot run out: only the close request can take it away.
  started=$SECONDS
  while [[ -n "$(visible "^ZEL$")" ]]; do
    kill -0 "$pid" 2>/dev/null || { echo "program exited with its splash up" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "the splash ignored the close request (still up after ${guard} s, hang guard)" >&2; exit 1; }
    sleep 0.05
  done

  started=$SECONDS
  until grep -q "^ZEL splash ended" "$work/stderr"; do
    (( SECONDS - started < guard )) || { echo "the splash went but the program never said why (hang guard)" >&2; exit 1; }
    sleep 0.05
  done
  grep -q "^ZEL splash ended: closed on request" "$work/stderr" \
    || { echo "the splash did not end on the close request: $(grep "^ZEL splash ended" "$work/stderr")" >&2; exit 1; }
  grep "^ZEL splash ended" "$work/stderr"

  # And the program goes on to its question and main window instead of living on without any.
  source "$ZEL_MODE_WINDOW"
  choose_mode "$pid" "$program" manual

  started=$SECONDS
  until [[ -n "$(visible "^ZEL - Kelvora$")" ]]; do
    kill -0 "$pid" 2>/dev/null || { echo "program exited instead of opening its main window" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "no main window ${guard} s after closing the splash (hang guard)" >&2; exit 1; }
    sleep 0.05
  done
  echo "main window open"'

# -noreset keeps the interned atoms alive while no client is connected.
HOME="$work" XDG_CONFIG_HOME="$work/config" \
  "$(dirname "$0")/../support/with-display" bash -c "$inner" "$program" "$(dirname "$0")/close-window.py" "$work"
