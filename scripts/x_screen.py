"""Reads what an X server shows, through libX11's XGetImage on one open connection: a few
milliseconds a picture, cheap enough to poll while a program starts (ImageMagick's import
starts a process and reads the whole screen each time).

  with XScreen(":5") as screen:
      width, height, rgb = screen.grab(step=4)   # every 4th pixel of every 4th row

Standard library only (ctypes)."""

import ctypes
import ctypes.util
import time

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XScreen:
    def __init__(self, display_name):
        path = ctypes.util.find_library("X11")
        if not path:
            raise RuntimeError("libX11 is not installed")
        x11 = self._x11 = ctypes.CDLL(path)
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self._display = x11.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open the display {display_name}")
        self._root = x11.XDefaultRootWindow(self._display)
        self.width = x11.XDisplayWidth(self._display, 0)
        self.height = x11.XDisplayHeight(self._display, 0)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None

    def windows(self):
        """How many top-level windows there are."""
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint()
        self._x11.XSync(self._display, 0)
        if not self._x11.XQueryTree(self._display, self._root, ctypes.byref(root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
            raise RuntimeError("XQueryTree failed")
        if children:
            self._x11.XFree(children)
        return count.value

    def clear(self, timeout=10.0):
        """Waits until the windows of programs that have ended are gone (the server closes a
        connection a moment after its process ends) and paints the root window black: a root
        window without a background keeps the last picture, where a first look would find it."""
        deadline = time.monotonic() + timeout
        while self.windows() and time.monotonic() < deadline:
            time.sleep(0.02)
        if self.windows():
            raise RuntimeError("windows of an earlier program are still on the screen")
        self._x11.XSetWindowBackground(self._display, self._root, 0)
        self._x11.XClearWindow(self._display, self._root)
        self._x11.XSync(self._display, 0)

    def grab(self, area=None, step=1):
        """(width, height, RGB bytes) of area (x, y, width, height; the whole screen when None),
        keeping every step-th pixel of every step-th row."""
        x, y, w, h = area if area is not None else (0, 0, self.width, self.height)
        image = self._x11.XGetImage(self._display, self._root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError(f"XGetImage failed for {area}")
        try:
            info = image.contents
            if info.bits_per_pixel != 32 or info.red_mask != 0xFF0000 or info.blue_mask != 0xFF:
                raise RuntimeError(f"unexpected pixel layout: {info.bits_per_pixel} bits, red mask {info.red_mask:x}")
            raw = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        finally:
            self._x11.XDestroyImage(image)
        stride = info.bytes_per_line
        # Each pixel is B, G, R, X in memory.
        blue = b"".join(raw[row * stride:row * stride + w * 4:4 * step] for row in range(0, h, step))
        green = b"".join(raw[row * stride + 1:row * stride + w * 4:4 * step] for row in range(0, h, step))
        red = b"".join(raw[row * stride + 2:row * stride + w * 4:4 * step] for row in range(0, h, step))
        rgb = bytearray(len(blue) * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = red, green, blue
        return (w + step - 1) // step, (h + step - 1) // step, bytes(rgb)
