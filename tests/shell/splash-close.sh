#!/usr/bin/env bash
# The window system asks the splash to close (WM_DELETE_WINDOW, what a window manager sends for
# Alt+F4 or a close from the task bar) shortly after it appears: the splash goes at once and the
# program carries on to its main window, well before the splash would have run out by itself.
set -euo pipefail
program="$1"

source "$(dirname "$0")/program-test-preamble.sh" xvfb-run xdotool python3

# Sends the ICCCM close request to a window, as a window manager does. With "intern" it only
# creates the two atoms: JUCE looks them up once when it starts and ignores the request when they
# did not exist then, which on a bare virtual display (no window manager) they do not.
cat >"$work/close-window.py" <<'PY'
import ctypes, sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")

protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
delete_window = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)

if sys.argv[1] == "wait":
    # Started ahead, so that sending costs no interpreter start-up: the window id comes on stdin.
    line = sys.stdin.readline().strip()
    if not line:
        sys.exit(0)
    sys.argv[1] = line

if sys.argv[1] != "intern":
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    window = int(sys.argv[1])
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = protocols
    event.xclient.format = 32
    event.xclient.data[0] = delete_window
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))

x.XFlush(display)
x.XCloseDisplay(display)
PY

inner='
  program="$0"; helper="$1"
  python3 "$helper" intern

  fifo=$(dirname "$helper")/window-id
  mkfifo "$fifo"
  python3 "$helper" wait <"$fifo" & sender=$!
  exec 3>"$fifo"

  "$ZEL_CRASH_REPORT" "$program" >/dev/null 2>&1 & pid=$!
  trap "exec 3>&-; kill $pid 2>/dev/null; wait $pid 2>/dev/null; wait $sender 2>/dev/null" EXIT

  splash=""
  for i in $(seq 1 100); do
    splash=$(xdotool search --onlyvisible --name "^ZEL$" 2>/dev/null | head -n 1) && [[ -n "$splash" ]] && break
    kill -0 "$pid" 2>/dev/null || { echo "program exited before showing its splash" >&2; exit 1; }
    sleep 0.05
  done
  [[ -n "$splash" ]] || { echo "no splash after 5 s" >&2; exit 1; }
  seen=$(date +%s%N)

  echo "$splash" >&3
  exec 3>&-

  # Left alone, the splash runs out 2.7 s after it was created. Asked to close, it goes at once.
  for i in $(seq 1 30); do
    xdotool search --onlyvisible --name "^ZEL$" >/dev/null 2>&1 || break
    sleep 0.05
  done
  took=$(( ($(date +%s%N) - seen) / 1000000 ))
  xdotool search --onlyvisible --name "^ZEL$" >/dev/null 2>&1 && { echo "the splash ignored the close request" >&2; exit 1; }
  [[ "$took" -lt 2000 ]] || { echo "the splash went only after ${took} ms: the close request was not acted on" >&2; exit 1; }
  echo "splash gone ${took} ms after it appeared and was asked to close"

  # And the program goes on to its main window instead of living on without any (a loaded machine
  # can take several seconds to build it).
  for i in $(seq 1 400); do
    if xdotool search --onlyvisible --name "^ZEL - Kelvora$" >/dev/null 2>&1; then
      echo "main window open"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "program exited instead of opening its main window" >&2; exit 1; }
    sleep 0.05
  done
  echo "no main window within 20 s of closing the splash" >&2
  exit 1'

# -noreset keeps the interned atoms alive while no client is connected.
HOME="$work" XDG_CONFIG_HOME="$work/config" \
  xvfb-run -a -s "-screen 0 1440x900x24 -noreset" bash -c "$inner" "$program" "$work/close-window.py"
