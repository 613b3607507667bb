#!/usr/bin/env bash
# The AUTO card of the start-up's mode question, clicked as an installer does: the main window
# "ZEL - Kelvora" opens and, above it, AUTO mode's guide to its first step, "AUTO 모드 안내".
set -euo pipefail
program="$1"

source "$(dirname "$0")/program-test-preamble.sh" Xvfb xdotool

inner='
  program="$0"
  "$ZEL_CRASH_REPORT" "$program" >/dev/null 2>&1 & pid=$!
  trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null" EXIT

  source "$ZEL_MODE_WINDOW"
  choose_mode "$pid" "$program" auto

  # A hang guard only: a loaded machine may take many seconds, and that is no fault.
  guard=60
  visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
  guide_title="^AUTO 모드 안내$"

  started=$SECONDS
  until main=$(visible "^ZEL - Kelvora$") && [[ -n "$main" ]] && guide=$(visible "$guide_title") && [[ -n "$guide" ]]; do
    kill -0 "$pid" 2>/dev/null || { echo "program exited after the AUTO card" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "after the AUTO card: main window ${main:-missing}, guide ${guide:-missing} after ${guard} s (hang guard)" >&2; exit 1; }
    sleep 0.1
  done
  echo "main window and the guide to step 1 are open"

  # Without a window manager the stacking is the order of the top-level windows, bottom first,
  # which xdotool lists them in: the guide must be above the main window, not hidden behind it.
  mapfile -t stack < <(xdotool search --onlyvisible --name "^(ZEL - Kelvora|AUTO 모드 안내)$")
  [[ ${#stack[@]} -eq 2 && "${stack[0]}" == "$main" && "${stack[1]}" == "$guide" ]] \
    || { echo "expected the guide ($guide) above the main window ($main), stacking bottom first: ${stack[*]}" >&2; exit 1; }
  echo "the guide is above the main window"'

# The regular expressions hold Hangul: xdotool compares them as UTF-8 only under a UTF-8 locale.
LC_ALL=C.UTF-8 HOME="$work" XDG_CONFIG_HOME="$work/config" \
  "$(dirname "$0")/../support/with-display" bash -c "$inner" "$program"
