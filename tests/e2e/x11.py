"""Asks an X window to close as a window manager's close button does.

Without a window manager nothing turns Alt+F4 or _NET_CLOSE_WINDOW into a
request, and `xdotool windowclose` destroys the window behind the program's
back. The close button sends the window the WM_DELETE_WINDOW protocol
message; this does the same through libX11.
"""
import ctypes
import ctypes.util


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0


def _lib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.restype = ctypes.c_int
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def request_close(display, window):
    """Sends WM_DELETE_WINDOW to the window (an id as xdotool prints it)."""
    x = _lib()
    d = x.XOpenDisplay(display.encode())
    if not d:
        raise OSError("cannot open display %s" % display)
    try:
        event = _Event()
        m = event.xclient
        m.type = CLIENT_MESSAGE
        m.window = int(window)
        m.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        m.format = 32
        m.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        m.l[1] = 0  # CurrentTime
        if not x.XSendEvent(d, m.window, 0, NO_EVENT_MASK, ctypes.byref(event)):
            raise OSError("the close request could not be sent")
    finally:
        x.XCloseDisplay(d)  # flushes the request


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


def grab_root(display):
    """The screen as the X server holds it, read in one request: (width,
    height, bytes per line, bits per pixel, the pixel rows). xwd composes the
    root from its windows one by one and shows windows of their own colour map
    black when no window manager installed it; the server's own picture holds
    what the programs drew."""
    x = _lib()
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetImage.restype = ctypes.POINTER(_XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        raise OSError("cannot open display %s" % display)
    try:
        w, h = x.XDisplayWidth(d, 0), x.XDisplayHeight(d, 0)
        image = x.XGetImage(d, x.XDefaultRootWindow(d), 0, 0, w, h, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise OSError("the screen could not be read")
        try:
            i = image.contents
            rows = ctypes.string_at(i.data, i.bytes_per_line * i.height)
            return i.width, i.height, i.bytes_per_line, i.bits_per_pixel, rows
        finally:
            x.XFree(image.contents.data)
            x.XFree(image)
    finally:
        x.XCloseDisplay(d)
