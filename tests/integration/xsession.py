# xsession.py — helpers for the whole-window tests: a private X server, a client run
# directory with a loopback-only config.ini, and a line reader for a child's output.
import os
import queue
import shutil
import struct
import subprocess
import tempfile
import threading
import time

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
        self.env = dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1")
        self.env.pop("WAYLAND_DISPLAY", None)

    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env,
                             capture_output=True, text=True, timeout=10)
        if out.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))}: {out.stderr.strip()}")
        return out.stdout

    def find_window(self, name, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            out = subprocess.run(["xdotool", "search", "--name", name], env=self.env,
                                 capture_output=True, text=True, timeout=10)
            ids = out.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError(f"no window named {name!r}")

    def close(self):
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

    def until(self, predicate, timeout=5.0):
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


def cleanup(path):
    shutil.rmtree(path, ignore_errors=True)
