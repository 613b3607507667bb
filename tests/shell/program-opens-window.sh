#!/usr/bin/env bash
# Starts the program under Xvfb and waits for its main window "ZEL - Kelvora" to be mapped (after
# the splash, which runs for about 2.7 s).
set -euo pipefail
program="$1"

source "$(dirname "$0")/program-test-preamble.sh" xvfb-run xdotool

inner='
  "$ZEL_CRASH_REPORT" "$0" & pid=$!
  for i in $(seq 1 150); do
    if xdotool search --onlyvisible --name "^ZEL - Kelvora$" >/dev/null 2>&1; then
      echo "main window is open"
      kill "$pid"; wait "$pid" 2>/dev/null || true
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "program exited before opening its window" >&2; exit 1; }
    sleep 0.1
  done
  echo "no main window after 15 s" >&2
  kill "$pid" 2>/dev/null; exit 1'

HOME="$work" XDG_CONFIG_HOME="$work/config" \
  xvfb-run -a -s "-screen 0 1440x900x24" bash -c "$inner" "$program"
