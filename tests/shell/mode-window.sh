# shellcheck shell=bash
# Sourced by the program scripts (inside their virtual display, needs xdotool): finds the start-up's
# mode question and clicks one of its cards, as an installer does.
#
# The mode window has no title, so it is found by owner and size: a window that is mapped
# (xdotool's --onlyvisible), belongs to the program's process (JUCE puts getpid() in _NET_WM_PID of
# every window it makes) and is 900 x 620. Every display here is the script's own, so only the
# program's windows are on it at all; of those, the splash is 480 x 320, the main window at least
# 1100 x 700, and a drop shadow JUCE draws in windows of its own is thin strips along the edges, so
# nothing else of the program has that size while the question is up.

mode_window_width=900
mode_window_height=620

# Card centres in the window, from the question's layout: cards of 400 x 392 at y 176, the AUTO card
# at x 40, the manual card 20 px to its right.
declare -A mode_card_centre=([auto]="240 372" [manual]="660 372")

# program_pid LAUNCHER PROGRAM: the pid of PROGRAM started (exec) by the child LAUNCHER
# (crash-report.sh runs it as its own child), or nothing while it is not running yet.
program_pid() {
  local launcher="$1" binary child
  binary=$(readlink -f "$2")
  for child in $(pgrep -P "$launcher"); do
    [[ "$(readlink -f "/proc/$child/exe" 2>/dev/null)" == "$binary" ]] && { echo "$child"; return; }
  done
}

# mode_window PID: the id of PID's mapped 900 x 620 window, or nothing.
mode_window() {
  local window geometry
  for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: //p')
    [[ "$geometry" == "${mode_window_width}x${mode_window_height}" ]] && { echo "$window"; return; }
  done
}

# wait_for_mode_window LAUNCHER PROGRAM: sets $mode_window once the question is up; fails the
# script when the program exits first or (hang guard) nothing comes.
# Also sets $mode_pid, the program's pid.
wait_for_mode_window() {
  local launcher="$1" program="$2" guard=60 started=$SECONDS
  mode_window="" mode_pid=""
  until [[ -n "$mode_window" ]]; do
    kill -0 "$launcher" 2>/dev/null || { echo "program exited before asking for the mode" >&2; exit 1; }
    (( SECONDS - started < guard )) || { echo "no mode window after ${guard} s (hang guard)" >&2; exit 1; }
    [[ -n "$mode_pid" ]] || mode_pid=$(program_pid "$launcher" "$program")
    [[ -z "$mode_pid" ]] || mode_window=$(mode_window "$mode_pid")
    [[ -n "$mode_window" ]] || sleep 0.1
  done
}

# click_mode_card WINDOW auto|manual: moves the pointer onto the card's centre (the card sees it
# enter), then presses and releases the left button there: a card takes a release only over itself.
click_mode_card() {
  local window="$1" centre="${mode_card_centre[$2]:-}"
  [[ -n "$centre" ]] || { echo "click_mode_card: no card \"$2\"" >&2; exit 1; }
  # shellcheck disable=SC2086  # "X Y"
  xdotool mousemove --sync --window "$window" $centre mousedown 1 mouseup 1
}

# choose_mode LAUNCHER PROGRAM auto|manual: waits for the question, clicks that card and waits for
# the question to go. A card takes a click only once it has seen the pointer arrive, and on a loaded
# machine a click sent the moment the window maps has gone unheard (no main window within a minute,
# once in a dozen captures beside twelve busy loops in a Debug build). So while the question stays
# up the card is clicked again, as an installer would, after moving the pointer off it, and that is
# said on stderr. A second click after a heard one is harmless: the question takes one choice only.
choose_mode() {
  wait_for_mode_window "$1" "$2"
  local guard=60 started=$SECONDS clicked
  while :; do
    click_mode_card "$mode_window" "$3"
    clicked=$SECONDS
    while [[ -n "$(mode_window "$mode_pid")" ]]; do
      kill -0 "$1" 2>/dev/null || return 0   # gone: what the script checks next says whether rightly
      (( SECONDS - started < guard )) || { echo "the mode question still up ${guard} s after clicking its $3 card (hang guard)" >&2; exit 1; }
      (( SECONDS - clicked < 10 )) || break
      sleep 0.1
    done
    [[ -n "$(mode_window "$mode_pid")" ]] || return 0
    echo "the mode question took no click on its $3 card within 10 s: clicking again" >&2
    xdotool mousemove --sync --window "$mode_window" 450 100 2>/dev/null || true
  done
}
