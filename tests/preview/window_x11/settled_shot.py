#!/usr/bin/env python3
"""Keeps the screen of $DISPLAY once it has settled, as a binary PPM.

    settled_shot.py OUT.ppm

Reads the root window through Xlib (ctypes, no module beyond the standard
library) every 50 ms until it has stayed the same for half a second,
at most for 20 s, and writes the last read to OUT.ppm. A paint still on its
way to the server, a menu or a box still opening or closing, shows as reads
that differ. Exits with 1 when the screen did not settle in time (the last
read is written all the same), 2 when the display or the read fails.
"""
import ctypes
import sys
import time


class XImage(ctypes.Structure):
    # The leading members of Xlib's XImage, up to the ones read here.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
STILL = 0.5  # seconds the screen stays the same to count as settled


def open_xlib():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def read_screen(x, display, root, width, height):
    """The root window's pixels as Xlib hands them over (32 bits a pixel)."""
    image = x.XGetImage(display, root, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
    if not image:
        return None
    im = image.contents
    if im.bits_per_pixel != 32 or im.byte_order != 0 or im.red_mask != 0xFF0000 or im.blue_mask != 0xFF:
        sys.exit("settled_shot.py: a screen of %d bits per pixel is not read here" % im.bits_per_pixel)
    raw = ctypes.string_at(im.data, im.bytes_per_line * height)
    stride = im.bytes_per_line
    x.XDestroyImage(image)
    if stride != width * 4:
        raw = b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
    return raw


def rgb(raw):
    """Packed RGB samples of 32-bit little-endian pixels (blue first)."""
    out = bytearray(len(raw) // 4 * 3)
    out[0::3] = raw[2::4]
    out[1::3] = raw[1::4]
    out[2::3] = raw[0::4]
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: settled_shot.py OUT.ppm")
    x = open_xlib()
    display = x.XOpenDisplay(None)
    if not display:
        sys.stderr.write("settled_shot.py: cannot open the display\n")
        return 2
    root = x.XDefaultRootWindow(display)
    width, height = x.XDisplayWidth(display, 0), x.XDisplayHeight(display, 0)
    last, code = None, 1
    start = time.monotonic()
    since = start
    while True:
        shot = read_screen(x, display, root, width, height)
        now = time.monotonic()
        if shot is None:
            sys.stderr.write("settled_shot.py: the screen could not be read\n")
            return 2
        if shot != last:
            last, since = shot, now
        elif now - since >= STILL:
            code = 0
            break
        if now - start > 20:
            break
        time.sleep(0.05)
    x.XCloseDisplay(display)
    with open(sys.argv[1], "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb(last))
    return code


if __name__ == "__main__":
    sys.exit(main())
