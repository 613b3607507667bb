#!/usr/bin/env bash
# Starts the program under Xvfb and waits for its main window "ZEL - Kelvora" to be mapped after
# the splash, which runs out by itself (the program says so on stderr when asked to), and the mode
# question, answered with the manual card.
set -euo pipefail
program="$1"

source "$(dirname "$0")/program-test-preamble.sh" Xvfb xdotool

inner='
  program="$0"; work="$1"
  ZEL_SPLASH_REPORT=1 "$ZEL_CRASH_REPORT" "$program" 2>"$work/stderr" & pid=$!
  trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null" EXIT

  source "$ZEL_MODE_WINDOW"
  choose_mode "$pid" "$program" manual

  # A hang guard only: a loaded machine may take many seconds, and that is no fault.
  guard=60
  started=$SECONDS
  until xdotool search --onlyvisible --name "^ZEL - Kelvora$" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "program exited before opening its window" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "no main window after ${guard} s (hang guard)" >&2; exit 1; }
    sleep 0.1
  done
  echo "main window is open"

  # The question, and so the main window, comes from the end of the splash, after its report.
  grep -q "^ZEL splash ended: ran out after 90 ticks" "$work/stderr" \
    || { echo "the splash did not run out by itself: $(grep "^ZEL splash" "$work/stderr" || echo "no report")" >&2; exit 1; }'

HOME="$work" XDG_CONFIG_HOME="$work/config" \
  "$(dirname "$0")/../support/with-display" bash -c "$inner" "$program" "$work"
