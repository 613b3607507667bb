#!/usr/bin/env python3
# Reports every top-level window mapped on the display from the moment it prints "ready" until its
# stdin closes: one line "mapped ID WIDTHxHEIGHT NAME" each (the size "gone" when the window went
# before it could be read), then "done". The window system tells it of each map (SubstructureNotify
# on the root window), so no window, however briefly it is up, goes unseen.
#
# A line "mark TEXT" on stdin prints TEXT once every map the server had made by then is reported:
# maps after the mark happened after it. On the end of stdin it likewise reports everything the
# server has done so far (XSync) before it stops.
import ctypes, os, select, sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                 ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
x.XFree.argtypes = [ctypes.c_void_p]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] \
    + [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4

# A window may be gone before it is read: that error is expected and must not end the watch.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda display, error: 0)
x.XSetErrorHandler(ignore_errors)

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19

class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]

class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", MapEvent), ("pad", ctypes.c_long * 24)]

def describe(window):
    root, px, py = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    size = "gone"
    if x.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(px), ctypes.byref(py),
                      ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
        size = "%dx%d" % (w.value, h.value)
    return "mapped 0x%x %s %s" % (window, size, name_of(window))

def name_of(window):
    # WM_NAME of any type: JUCE writes it as UTF8_STRING, which XFetchName does not return.
    WM_NAME, ANY_TYPE = 39, 0
    kind, bits, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.POINTER(ctypes.c_ubyte)()
    if x.XGetWindowProperty(display, window, WM_NAME, 0, 1024, 0, ANY_TYPE, ctypes.byref(kind), ctypes.byref(bits),
                            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
        return ""
    text = ctypes.string_at(data, count.value).decode("utf-8", "replace") if bits.value == 8 else ""
    x.XFree(data)
    return text

def drain():
    event = Event()
    while x.XPending(display):
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == MAP_NOTIFY:
            print(describe(event.xmap.window), flush=True)

x.XSelectInput(display, x.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
x.XSync(display, 0)
print("ready", flush=True)

connection = x.XConnectionNumber(display)
stdin = sys.stdin.fileno()
pending = b""
while True:
    readable, _, _ = select.select([connection, stdin], [], [])
    if stdin in readable:
        chunk = os.read(stdin, 4096)
        if not chunk:
            break
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if line.startswith(b"mark "):
                x.XSync(display, 0)
                drain()
                print(line[5:].decode(), flush=True)
    drain()

x.XSync(display, 0)
drain()
print("done", flush=True)
