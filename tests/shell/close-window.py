#!/usr/bin/env python3
# Sends the ICCCM close request (WM_DELETE_WINDOW) to a window, as a window manager does for Alt+F4
# or a close from the task bar.
#   close-window.py WINDOW   sends it to that window id
#   close-window.py wait     reads the window id from stdin first (started ahead, so that sending
#                            costs no interpreter start-up); an empty line sends nothing
#   close-window.py intern   only creates the two atoms: JUCE looks them up once when it starts and
#                            ignores the request when they did not exist then, which on a bare
#                            virtual display (no window manager) they do not. Run it before the
#                            program, on a display started with -noreset (with-display does).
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
