#!/usr/bin/env python3
"""Waits until the screen of $DISPLAY has settled and keeps it, as a binary
PPM, in OUT.ppm when given.

    settled_shot.py [OUT.ppm]

Reads the root window through Xlib (ctypes, no module beyond the standard
library) until it has stayed the same for half a second, at most for 20 s,
and writes the last read to OUT.ppm. A paint still on its way to the server,
a menu or a box still opening or closing, shows as reads that differ.

The screen is looked at every 50 ms but read only when the server reports
it drawn on (the DAMAGE extension), and once more when it has been quiet
for half a second: that read must equal the one before, so a settled screen
is always two equal reads, whatever the server reports. Without the
extension every look is a read. A read goes through shared memory (the
MIT-SHM extension) where the server allows it, as a plain request where not.

Exits with 1 when the screen did not settle in time (the last read is
written all the same), 2 when the display or the read fails.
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
LOOK = 0.05  # seconds between looks
LIMIT = 20  # seconds to settle at most
DAMAGE_REPORT_NON_EMPTY = 3
X_EVENT_SIZE = 192  # bytes of Xlib's XEvent union (24 longs)
IPC_PRIVATE, IPC_CREAT, IPC_RMID = 0, 0o1000, 0


class XShmSegmentInfo(ctypes.Structure):
    _fields_ = [
        ("shmseg", ctypes.c_ulong),
        ("shmid", ctypes.c_int),
        ("shmaddr", ctypes.c_void_p),
        ("readOnly", ctypes.c_int),
    ]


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
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    return x


class Damage:
    """Tells whether anything was drawn on the root window since last asked;
    always yes when the server has no DAMAGE extension."""

    def __init__(self, x, display, root):
        self.x, self.display, self.damage = x, display, None
        try:
            d = ctypes.CDLL("libXdamage.so.1")
        except OSError:
            return
        d.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
        d.XDamageCreate.restype = ctypes.c_ulong
        d.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        d.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        d.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not d.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
            return
        self.d, self.notify = d, event_base.value
        self.damage = d.XDamageCreate(display, root, DAMAGE_REPORT_NON_EMPTY)
        self.event = ctypes.create_string_buffer(X_EVENT_SIZE)
        x.XSync(display, 0)

    def drawn(self):
        """Whether the root window was drawn on since the last call; the
        damage is cleared before the caller reads, so a paint during the read
        is reported at the next call."""
        if self.damage is None:
            return True
        drawn = False
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self.event)
            if ctypes.c_int.from_buffer(self.event).value == self.notify:
                drawn = True
        if drawn:
            self.d.XDamageSubtract(self.display, self.damage, 0, 0)
            self.x.XSync(self.display, 0)
        return drawn

    def close(self):
        if self.damage is not None:
            self.d.XDamageDestroy(self.display, self.damage)


class Reader:
    """Reads the root window's pixels as Xlib hands them over (32 bits a
    pixel), through a shared memory segment where the server takes one."""

    def __init__(self, x, display, root, width, height):
        self.x, self.display, self.root, self.width, self.height = x, display, root, width, height
        self.shm, self.kept, self.stride = None, None, 0
        self.libc = ctypes.CDLL(None)
        self.libc.memcmp.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
        try:
            self.shm = self.attach()
        except (OSError, AttributeError):
            self.shm = None

    def attach(self):
        x, display = self.x, self.display
        ext = ctypes.CDLL("libXext.so.6")
        ext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
        if not ext.XShmQueryExtension(display):
            return None
        libc = ctypes.CDLL(None, use_errno=True)
        libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
        libc.shmat.restype = ctypes.c_void_p
        libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        x.XDefaultVisual.restype = ctypes.c_void_p
        x.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        ext.XShmCreateImage.restype = ctypes.POINTER(XImage)
        ext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                        ctypes.c_void_p, ctypes.POINTER(XShmSegmentInfo), ctypes.c_uint,
                                        ctypes.c_uint]
        ext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(XShmSegmentInfo)]
        ext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XImage), ctypes.c_int,
                                     ctypes.c_int, ctypes.c_ulong]
        info = XShmSegmentInfo()
        image = ext.XShmCreateImage(display, x.XDefaultVisual(display, 0), x.XDefaultDepth(display, 0), Z_PIXMAP,
                                    None, ctypes.byref(info), self.width, self.height)
        if not image:
            return None
        size = image.contents.bytes_per_line * self.height
        info.shmid = libc.shmget(IPC_PRIVATE, size, IPC_CREAT | 0o600)
        if info.shmid < 0:
            return None
        addr = libc.shmat(info.shmid, None, 0)
        if addr in (None, ctypes.c_void_p(-1).value):
            libc.shmctl(info.shmid, IPC_RMID, None)
            return None
        info.shmaddr = addr
        info.readOnly = 0
        image.contents.data = ctypes.cast(addr, ctypes.POINTER(ctypes.c_ubyte))
        # A server that cannot reach the segment (another machine, another
        # IPC namespace) answers the attach with an error: caught here, the
        # plain request is used then.
        failed = []
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        handler = handler_type(lambda d, e: failed.append(1) or 0)
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        previous = x.XSetErrorHandler(ctypes.cast(handler, ctypes.c_void_p))
        attached = ext.XShmAttach(display, ctypes.byref(info))
        x.XSync(display, 0)
        x.XSetErrorHandler(previous)
        # Removed now, the segment goes once both ends have let it go.
        libc.shmctl(info.shmid, IPC_RMID, None)
        if not attached or failed:
            return None
        self.ext, self.info, self.handler = ext, info, handler
        return image

    def read(self):
        """Reads the screen into the kept copy; whether it differed from the
        read before (the first read always does), None when it failed."""
        if self.shm is not None:
            if not self.ext.XShmGetImage(self.display, self.root, self.shm, 0, 0, ALL_PLANES):
                return None
            return self.keep(self.shm.contents)
        image = self.x.XGetImage(self.display, self.root, 0, 0, self.width, self.height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        changed = self.keep(image.contents)
        self.x.XDestroyImage(image)
        return changed

    def keep(self, im):
        """Whether the image differs from the kept copy, which it then
        replaces; compared in place, with no new buffer a read."""
        if im.bits_per_pixel != 32 or im.byte_order != 0 or im.red_mask != 0xFF0000 or im.blue_mask != 0xFF:
            sys.exit("settled_shot.py: a screen of %d bits per pixel is not read here" % im.bits_per_pixel)
        size = im.bytes_per_line * self.height
        if self.kept is None or len(self.kept) != size:
            self.kept = ctypes.create_string_buffer(size)
            self.stride = im.bytes_per_line
        elif self.libc.memcmp(self.kept, im.data, size) == 0:
            return False
        ctypes.memmove(self.kept, im.data, size)
        return True

    def pixels(self):
        """The kept copy's pixels, rows packed: a view of the copy itself
        where its rows are packed already."""
        raw, width, stride = memoryview(self.kept).cast("B"), self.width, self.stride
        if stride != width * 4:
            raw = b"".join(raw[y * stride:y * stride + width * 4] for y in range(self.height))
        return raw


def rgb(raw):
    """Packed RGB samples of 32-bit little-endian pixels (blue first),
    copied by strided slices of the view, with no copy of the whole."""
    out = bytearray(len(raw) // 4 * 3)
    out[0::3] = raw[2::4]
    out[1::3] = raw[1::4]
    out[2::3] = raw[0::4]
    return out


def main():
    if len(sys.argv) > 2:
        sys.exit("usage: settled_shot.py [OUT.ppm]")
    x = open_xlib()
    display = x.XOpenDisplay(None)
    if not display:
        sys.stderr.write("settled_shot.py: cannot open the display\n")
        return 2
    root = x.XDefaultRootWindow(display)
    width, height = x.XDisplayWidth(display, 0), x.XDisplayHeight(display, 0)
    damage = Damage(x, display, root)
    damage.drawn()
    reader = Reader(x, display, root, width, height)
    read, code = reader.read(), 1
    start = time.monotonic()
    since = start
    while read is not None:
        time.sleep(LOOK)
        drawn = damage.drawn()
        now = time.monotonic()
        if not drawn and now - since < STILL:
            continue
        read = reader.read()
        if read:
            since = now
        elif read is not None and now - since >= STILL:
            code = 0
            break
        if now - start > LIMIT:
            break
    if read is None:
        sys.stderr.write("settled_shot.py: the screen could not be read\n")
        return 2
    damage.close()
    x.XCloseDisplay(display)
    if len(sys.argv) == 2:
        with open(sys.argv[1], "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (width, height))
            out.write(rgb(reader.pixels()))
    return code


if __name__ == "__main__":
    sys.exit(main())
