"""network_test.py — the real client against the project's server on loopback: connect,
map transfer, the map cache, protocol fallback, refusals and an absent server."""

import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
CLIENT = os.path.join(BUILD, "delvora")
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")


class Server:
    def __init__(self, *args):
        self.port = harness.free_udp_port()
        self.proc = subprocess.Popen([SERVER, "--port", str(self.port), "--bind", "127.0.0.1", *args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.lines = xsession.Lines(self.proc.stdout)
        self.lines.until(lambda l: "listening" in l.lower() or "port" in l.lower(), timeout=20)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class _ClientMessage(ctypes.Structure):
    # XClientMessageEvent, padded to the size of an XEvent (24 longs).
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def ask_window_to_close(env, window):
    """What a window manager's close button does: WM_DELETE_WINDOW to the window, which then
    ends the program the ordinary way (xdotool's windowclose destroys the window instead)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    assert display, "no display " + env["DISPLAY"]
    event = _ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(window)
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class NetworkTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = xsession.XServer(1024, 768)

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def setUp(self):
        self.work = xsession.run_dir(BUILD)
        self.server = None
        self.client = None

    def tearDown(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        if self.server:
            self.server.stop()
        xsession.cleanup(self.work)

    def start_client(self, port):
        self.client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % port], cwd=self.work,
                                       env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return xsession.Lines(self.client.stdout)

    def close_client(self):
        window = self.x.find_window("Delvora")
        self.x.xdotool("windowclose", window)
        self.assertEqual(self.client.wait(timeout=20), 0)

    def test_map_transfer_then_cache(self):
        self.server = Server("--map", MAP)
        lines = self.start_client(self.server.port)
        got = lines.until(lambda l: "map data was" in l, timeout=30)
        text = "\n".join(got)
        self.assertIn("Connecting to 127.0.0.1 at port %d" % self.server.port, text)
        (cache_path,) = re.findall(r"(cache/[0-9A-F]{8}\.vxl)", text)
        received = int(re.search(r"map data was (\d+) bytes", got[-1]).group(1))
        self.assertGreater(received, 100000)
        # the map may be in before or after the connection counts as successful
        lines.any(lambda l: "Connection to vxp://127.0.0.1:%d successful" % self.server.port in l)
        # the client answered the map start with "not cached" at once, so the server streamed it
        served = "\n".join(self.server.lines.until(lambda l: "has the map" in l, timeout=10))
        self.assertNotIn("did not answer the map start", served)
        self.assertNotIn("has the map cached", served)

        # the world is drawn: terrain colours in the middle of the window, not one flat colour
        def colours():
            width, height, pixel = xsession.read_screen(self.x.env)
            return len({pixel(x, y) for x in range(width // 2 - 200, width // 2 + 200, 10)
                        for y in range(height // 2 - 150, height // 2 + 150, 10)})
        try:
            xsession.wait_for(lambda: colours() > 20, timeout=60, what="terrain colours")
        except AssertionError:
            self.fail("the frame shows no map")
        self.close_client()

        # second run: the map is in the cache, so nothing is streamed
        shutil.copyfile(MAP, os.path.join(self.work, cache_path))
        lines = self.start_client(self.server.port)
        got = lines.until(lambda l: "map data was" in l, timeout=30)
        self.assertRegex(got[-1], r"map data was 0 bytes")
        self.server.lines.until(lambda l: "has the map cached" in l, timeout=10)
        self.close_client()

    def test_protocol_four_after_a_refusal(self):
        self.server = Server("--map", MAP, "--protocol", "4")
        lines = self.start_client(self.server.port)
        got = lines.until(lambda l: "map data was" in l, timeout=40)
        text = "\n".join(got)
        self.assertEqual(text.count("server disconnected! reason: Wrong protocol"), 1, text)
        self.close_client()

    def test_no_server_means_no_response_and_failure(self):
        port = harness.free_udp_port()
        lines = self.start_client(port)
        self.assertEqual(self.client.wait(timeout=20), 1)
        text = "\n".join(lines.until(lambda l: "Connection failed" in l, timeout=5))
        self.assertEqual(text.count("No response"), 2)  # version 3, then 4

    def test_closing_soon_after_joining_touches_no_ended_window_system(self):
        # The exit routine ends the connection and the ping thread before the window system;
        # nothing may call into it afterwards (that logged "[65537] ... not initialized").
        # Closed a second after joining, several times, as the fault showed in most closes.
        self.server = Server("--map", MAP)
        for attempt in range(3):
            lines = self.start_client(self.server.port)
            lines.until(lambda l: "Connection to vxp://127.0.0.1:%d successful" % self.server.port in l,
                        timeout=30)
            time.sleep(1.0)  # the scenario: a close about a second after joining
            ask_window_to_close(self.x.env, self.x.find_window("Delvora").split()[0])
            self.assertEqual(self.client.wait(timeout=20), 0)
            lines.rest()
            tail = "\n".join(lines.seen)
            self.assertNotIn("Major error occured", tail, "attempt %d" % attempt)
            self.assertNotIn("FATAL", tail, "attempt %d" % attempt)
            self.assertNotIn("device not closed", tail, "attempt %d" % attempt)

    def test_full_server_reason_is_shown(self):
        self.server = Server("--map", MAP, "--max-players", "1")
        probe = subprocess.Popen([os.path.join(BUILD, "delvora-probe"), "--port", str(self.server.port),
                                  "--hold", "300", "--timeout", "300"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            # the probe holds the only slot once it has the map and the state
            xsession.Lines(probe.stdout).until(lambda l: l.startswith("state_data "))
            lines = self.start_client(self.server.port)
            self.assertEqual(self.client.wait(timeout=20), 1)
            text = "\n".join(lines.until(lambda l: "Connection failed" in l, timeout=5))
            self.assertIn("server disconnected! reason: Server full", text)
        finally:
            probe.kill()
            probe.wait()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
