# xsession.py — helpers for the whole-window tests: a private X server, a client run
# directory with a loopback-only config.ini, a line reader for a child's output, waits on the
# screen read back, the places and colours of the in-game HUD, a real client on an X server of
# its own, and the base of the window tests.
import ctypes
import ctypes.util
import os
import queue
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

CONFIG = (
    "[client]\r\n"
    "name = xtest\r\n"
    "xres = 800\r\n"
    "yres = 600\r\n"
    "windowed = 1\r\n"
    "vsync = 0\r\n"
    "show_news = 0\r\n"
    "[network]\r\n"
    "master_server = 127.0.0.1\r\n"
    "service_host = 127.0.0.1\r\n"
    "lan_broadcast = 127.0.0.1\r\n"
)

# Folders the client writes itself; everything else in the build's run directory is an asset.
OWN_FOLDERS = {"config.ini", "logs", "cache", "screenshots", "vxl"}


def run_dir(build_dir, client_lines=()):
    """A fresh working directory: the test's config.ini (with extra client-section lines)
    and links to the built assets."""
    work = tempfile.mkdtemp(prefix="delvora-x-")
    extra = "".join(line + "\r\n" for line in client_lines)
    with open(os.path.join(work, "config.ini"), "w", newline="") as f:
        f.write(CONFIG.replace("[network]", extra + "[network]"))
    assets = os.path.join(build_dir, "run")
    if os.path.isdir(assets):
        for name in os.listdir(assets):
            if name not in OWN_FOLDERS and not name.startswith("."):
                os.symlink(os.path.join(assets, name), os.path.join(work, name))
    return work


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class ScreenGrab:
    """A connection of the test's own to an X server that reads its screen in-process: some
    milliseconds a read where an xwd run takes a process start, which a loaded machine
    stretches past a hit indicator's half second."""

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError("cannot open the display " + display)
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def read(self, width, height):
        """The screen's top left width x height as a pixel function (x, y) -> (r, g, b)."""
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = self.xlib.XGetImage(self.display, self.root, 0, 0, width, height, all_planes, z_pixmap)
        if not image:
            raise AssertionError("XGetImage failed")
        im = image.contents
        assert im.bits_per_pixel == 32 and im.byte_order == 0, (im.bits_per_pixel, im.byte_order)
        stride = im.bytes_per_line
        data = ctypes.string_at(im.data, stride * im.height)
        im.destroy_image(ctypes.cast(image, ctypes.c_void_p))

        def pixel(x, y):
            at = y * stride + 4 * x  # little-endian 0x00RRGGBB: blue first in memory
            return data[at + 2], data[at + 1], data[at]
        return pixel

    def close(self):
        if self.display:
            self.xlib.XCloseDisplay(self.display)
            self.display = None


class XServer:
    """An Xvfb of our own, so that no other test's window takes the keyboard focus."""

    def __init__(self, width=1920, height=1080):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.width, self.height = width, height
        self._grab = None
        self.env = dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1")
        self.env.pop("WAYLAND_DISPLAY", None)

    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env,
                             capture_output=True, text=True, timeout=10)
        if out.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))}: {out.stderr.strip()}")
        return out.stdout

    def find_window(self, name, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            out = subprocess.run(["xdotool", "search", "--name", name], env=self.env,
                                 capture_output=True, text=True, timeout=10)
            ids = out.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError(f"no window named {name!r}")

    def focus(self, window, timeout=30):
        """Gives the window the keyboard focus: it exists before it is mapped, and only a mapped
        window takes the focus, so this waits for the first success."""
        def focused():
            try:
                self.xdotool("windowfocus", "--sync", window)
                return True
            except AssertionError:
                return False
        wait_for(focused, timeout, "the window to take the focus")

    def grab(self):
        """The screen read in-process (ScreenGrab), as the pixel function of read_screen."""
        if self._grab is None:
            self._grab = ScreenGrab(self.display)
        return self._grab.read(self.width, self.height)

    def close(self):
        if self._grab is not None:
            self._grab.close()
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Lines:
    """Collects a stream's lines on a thread; tests wait for the lines they expect."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in iter(stream.readline, ""):
            self.queue.put(line.rstrip("\n"))
        self.queue.put(None)

    def until(self, predicate, timeout=30.0):
        """Every line up to and including the first one that satisfies predicate."""
        got = []
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.queue.get(timeout=max(end - time.monotonic(), 0.01))
            except queue.Empty:
                raise AssertionError("timed out; last lines:\n  " + "\n  ".join(self.seen[-15:]))
            if line is None:
                self.queue.put(None)  # later waits see the end too
                raise AssertionError("stream ended; last lines:\n  " + "\n  ".join(self.seen[-15:]))
            self.seen.append(line)
            got.append(line)
            if predicate(line):
                return got

    def any(self, predicate, timeout=30.0):
        """The first line, already seen or still to come, that satisfies predicate: for lines
        whose order against the ones waited for before is not fixed."""
        for line in self.seen:
            if predicate(line):
                return line
        return self.until(predicate, timeout)[-1]

    def rest(self, timeout=30.0):
        """Every line left up to the end of the stream (the child has ended or is ending)."""
        got = []
        end = time.monotonic() + timeout
        while True:
            try:
                line = self.queue.get(timeout=max(end - time.monotonic(), 0.01))
            except queue.Empty:
                raise AssertionError("the stream did not end; last lines:\n  " + "\n  ".join(self.seen[-15:]))
            if line is None:
                self.queue.put(None)
                return got
            self.seen.append(line)
            got.append(line)

    def count(self, predicate, n, timeout=30.0):
        """Every line up to the one that makes n lines so far (seen before included) satisfy predicate."""
        have = sum(1 for line in self.seen if predicate(line))
        got = []
        while have < n:
            got += self.until(predicate, timeout)
            have += 1
        return got


def wait_for(condition, timeout=30.0, what="the condition", step=0.05):
    """Polls condition until it returns a true value, which is returned; fails after timeout
    seconds, a bound only a broken run reaches."""
    end = time.monotonic() + timeout
    while True:
        got = condition()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


def changed_share(a, b, box, step=4):
    """Share of the pixels sampled every step in box (x0, y0, x1, y1) that differ clearly
    between the screens a and b (pixel functions of read_screen)."""
    x0, y0, x1, y1 = box
    total = changed = 0
    for x in range(x0, x1, step):
        for y in range(y0, y1, step):
            total += 1
            if sum(abs(i - j) for i, j in zip(a(x, y), b(x, y))) > 30:
                changed += 1
    return changed / total


def wait_screen_change(env, old, box, share, timeout=30.0, step=4):
    """Reads the screen until more than share of box differs from the screen old; returns the
    pixel function of the screen that did."""
    def changed():
        _, _, now = read_screen(env)
        return now if changed_share(old, now, box, step) > share else None
    return wait_for(changed, timeout, "%.0f%% of %r to change" % (share * 100, box))


def wait_screen_still(env, box, share=0.01, reads=3, interval=0.3, timeout=60.0, step=8):
    """Reads the screen until reads screens in a row, interval seconds apart, differ in at most
    share of box from the one before and show more than one colour (the picture has settled:
    the meshes are in, the view has stopped); returns its pixel function."""
    _, _, last = read_screen(env)
    still = 0
    end = time.monotonic() + timeout
    while still < reads:
        if time.monotonic() > end:
            raise AssertionError("the screen did not settle in %r" % (box,))
        time.sleep(interval)
        _, _, now = read_screen(env)
        x0, y0, x1, y1 = box
        colours = {now(x, y) for x in range(x0, x1, 16) for y in range(y0, y1, 16)}
        if changed_share(last, now, box, step) <= share and len(colours) > 1:
            still += 1
        else:
            still = 0
        last = now
    return last


def read_screen(env):
    """The X screen as rows of (r, g, b), read with xwd."""
    raw = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True, timeout=20).stdout
    fields = struct.unpack(">25I", raw[:100])
    header_size, depth, width, height = fields[0], fields[3], fields[4], fields[5]
    byte_order, bpp, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    masks = fields[14:17]
    assert bpp in (24, 32) and depth == 24, (bpp, depth)
    data = raw[header_size + 12 * ncolors:]
    step = bpp // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in masks]

    def pixel(x, y):
        at = y * bytes_per_line + step * x
        v = int.from_bytes(data[at:at + step], order)
        return tuple((v & m) >> s for m, s in zip(masks, shifts))

    return width, height, pixel


def decode_png(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGB or RGBA PNG, not interlaced (the
    encoder writes RGB when every pixel is opaque)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]
        assert zlib.crc32(kind + body) == crc, "bad CRC in " + kind.decode()
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and colour_type in (2, 6) and interlace == 0, header
    step = 4 if colour_type == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
            else:
                assert kind == 0, "filter %d" % kind
        previous = line
        if step == 3:
            line = b"".join(line[i:i + 3] + b"\xff" for i in range(0, stride, 3))
        rows.append(bytes(line))
    return width, height, rows


def save_png(pixel, width, height, path):
    """Writes the screen pixel (a function of read_screen) as an 8-bit RGB PNG: frames kept to
    look at when a test fails."""
    raw = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def wait_team_prompts(env, timeout=60.0):
    """Waits for the in-game team selection's red prompts ("Press 1 to join ...") in the bottom
    band of an 800 x 600 window: the team keys count only once the state data opened it."""
    def shown():
        _, _, pixel = read_screen(env)
        return sum(1 for y in range(530, 565) for x in range(0, 300)
                   if pixel(x, y)[0] > 200 and pixel(x, y)[1] < 60 and pixel(x, y)[2] < 60) > 80
    wait_for(shown, timeout, "the team selection's prompts")


def cleanup(path):
    shutil.rmtree(path, ignore_errors=True)


# Where an 800 x 600 in-game screen shows what the tests read (x0, y0, x1, y1).
HUD_HEALTH = (250, 540, 400, 600)     # "100" ends at the middle, its top 53 px above the bottom
HUD_INDICATOR = (300, 200, 500, 400)  # the red marks of a hit around the crosshair
HUD_FEED = (0, 15, 400, 45)           # the kill feed's first line, its top 22 px below the top


def count(pixel, box, test, step=1):
    """How many of the pixels sampled every step in box pass test."""
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step) if test(pixel(x, y)))


def red(p):
    return p[0] > 200 and p[1] < 60 and p[2] < 60


def reddish(p):
    """Red under any of the world's face shadings: a red block seen in the light or the shade."""
    return p[0] > 100 and p[1] < 50 and p[2] < 50


# The flood peer's marker wall (delvora-floodpeer --marker) in an 800 x 600 window: around the
# crosshair, clear of the team previews below, the wall fills this box while it stands.
WALL_BOX = (300, 100, 500, 350)
_WALL_STEP = 10


def wall_shown(pixel):
    samples = ((WALL_BOX[2] - WALL_BOX[0]) // _WALL_STEP) * ((WALL_BOX[3] - WALL_BOX[1]) // _WALL_STEP)
    return count(pixel, WALL_BOX, reddish, _WALL_STEP) > 0.8 * samples


def wall_gone(pixel):
    return count(pixel, WALL_BOX, reddish, _WALL_STEP) == 0


def white(p):
    return p[0] > 235 and p[1] > 235 and p[2] > 235


class Client:
    """A real client on an X server of its own, named in its config.ini; its output is read
    as lines once started."""

    def __init__(self, build_dir, name, width=800, height=600):
        self.build_dir = build_dir
        self.name = name
        self.x = XServer(width, height)
        self.work = run_dir(build_dir, ["name = " + name])
        self.proc = None
        self.lines = None
        self._window = None

    def start(self, port):
        self.proc = subprocess.Popen([os.path.join(self.build_dir, "delvora"), "-vxp://127.0.0.1:%d" % port],
                                     cwd=self.work, env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = Lines(self.proc.stdout)

    def window(self):
        if self._window is None:
            self._window = self.x.find_window("Delvora")
        return self._window

    def press(self, key):
        window = self.window()
        self.x.focus(window)
        self.x.xdotool("key", "--window", window, key)

    def screen(self):
        return self.x.grab()

    def wait_pixels(self, box, test, least, what, timeout=30.0):
        """Reads the screen until at least least pixels of box pass test; returns that screen."""
        def enough():
            pixel = self.screen()
            return pixel if count(pixel, box, test) >= least else None
        return wait_for(enough, timeout, self.name + ": " + what)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.x.close()
        cleanup(self.work)


# The server browser's ping text colours: (red, green, blue) of a bright and a dim row.
PING_COLOURS = {
    "green": (0, 255, 0), "yellow": (255, 255, 0), "red": (255, 0, 0),
    "dim green": (0, 127, 0), "dim yellow": (127, 127, 0), "dim red": (127, 0, 0),
}


def ping_colour_of(p):
    for name, want in PING_COLOURS.items():
        if all(abs(a - b) <= 12 for a, b in zip(p, want)):
            return name
    return None


def ping_rows(pixel, width, height):
    """The rows of the list from the top as (y, ping colour): runs of scan lines with ping
    coloured text in the Ping column, the right eighth of the main window."""
    x0, x1 = int(width * 0.75), int(width * 0.875) - 6
    top = int(height * 0.35)
    rows, run = [], []
    for y in range(top, height):
        names = [ping_colour_of(pixel(x, y)) for x in range(x0, x1)]
        names = [n for n in names if n]
        if names:
            run.append((y, max(set(names), key=names.count)))
        elif run:
            rows.append(run)
            run = []
    if run:
        rows.append(run)
    out = []
    for run in rows:
        if len(run) >= 4:  # a glyph, not a stray pixel of the background
            names = [n for _, n in run]
            out.append(((run[0][0] + run[-1][0]) // 2, max(set(names), key=names.count)))
    return out


class WindowTest(unittest.TestCase):
    """A test on an X server of its own (WIDTH x HEIGHT) with a fresh run directory of the build
    folder the test was given (CLIENT_LINES added to its config.ini), a free game port, and the
    processes it spawns, all ended with it."""

    WIDTH, HEIGHT = 800, 600
    CLIENT_LINES = ()

    def setUp(self):
        import harness  # here: harness itself imports this module
        self.x = XServer(self.WIDTH, self.HEIGHT)
        self.work = run_dir(harness.build_dir(), list(self.CLIENT_LINES))
        self.port = harness.free_udp_port()
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            for stream in (proc.stdin, proc.stdout):
                if stream:
                    stream.close()
        self.x.close()
        cleanup(self.work)

    def spawn(self, args, **kwargs):
        """A child whose output is read as lines; it ends with the test."""
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
        self.procs.append(proc)
        return proc, Lines(proc.stdout)
