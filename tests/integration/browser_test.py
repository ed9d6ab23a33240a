"""browser_test.py — the server browser as a player meets it, against a loopback master server
and service host (Python HTTP servers with the list, the version and news tiles with PNG
pictures), loopback "HELLO" answerers with set delays, and the project's server found by LAN
discovery: the rows with their ping colours and dimming, the LAN server on top, the address
field filtering, the Ping header sorting, a row click joining, a kick bringing the browser back
with the reason window, and the new-version alert for a newer version only. Real clicks and
keys through xdotool; frames read back from the X server."""

import base64
import fcntl
import http.server
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
CLIENT = os.path.join(BUILD, "delvora")
LAN_PORTS = harness.LAN_PORTS
W, H = 800, 600


def png(width, height, colour):
    """An RGB PNG of one colour with a white diagonal, for a news tile's picture."""
    rows = b""
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += b"\xff\xff\xff" if abs(x * height - y * width) < width else bytes(colour)
        rows += b"\x00" + bytes(row)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Service:
    """A loopback HTTP server answering paths with the bodies of a table the test may change."""

    def __init__(self):
        self.routes = {}
        self.requests = []
        self.hold = None  # an Event: answers wait for it while it is set here
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.requests.append(self.path)
                hold = service.hold
                if hold is not None:
                    hold.wait(60)
                body = service.routes.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.host = "127.0.0.1:%d" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        if self.hold is not None:
            self.hold.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class Answerer:
    """A loopback game port that answers every "HELLO" with "HI" after a delay."""

    def __init__(self, delay):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.delay = delay
        self.closed = False
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while not self.closed:
            try:
                data, sender = self.sock.recvfrom(512)
            except OSError:
                return
            if data == b"HELLO":
                threading.Timer(self.delay, self._answer, (sender,)).start()

    def _answer(self, sender):
        try:
            self.sock.sendto(b"HI", sender)
        except OSError:
            pass

    def close(self):
        self.closed = True
        self.sock.close()


def claim_lan_port():
    """A LAN discovery port for this test's server: the lock file of the port (the one the ping
    tests take too, held while the file stays open) and a free bind, or a skip."""
    for port in LAN_PORTS:
        lock = open("/tmp/delvora-test-lan-%d.lock" % port, "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                lock.close()
                continue
        return port, lock
    raise unittest.SkipTest("every LAN discovery port is taken")


def identifier(port):
    return "vxp://16777343:%d" % port  # 127.0.0.1 in the list's decimal form


COLOURS, colour_of, ping_rows = xsession.PING_COLOURS, xsession.ping_colour_of, xsession.ping_rows


def title_blue(p):
    """The title bar of the focused dialog, the kit's (41, 74, 122)."""
    return all(abs(a - b) <= 6 for a, b in zip(p, (41, 74, 122)))


count = xsession.count


class BrowserTest(unittest.TestCase):
    # Listed servers: players, maximum, delay of the "HI" (None: nobody answers).
    LISTED = [
        {"name": "Alpha", "map": "hallway", "game_mode": "ctf", "players_current": 10, "players_max": 32,
         "country": "DE", "delay": 0.45},
        {"name": "Bravo", "map": "ctf_bridge", "game_mode": "tc", "players_current": 5, "players_max": 32,
         "country": "US", "delay": 0.14},
        {"name": "Charlie", "map": "island", "game_mode": "tc", "players_current": 1, "players_max": 16,
         "country": "ZZ", "delay": 0.0},
        {"name": "Echo", "map": "island", "game_mode": "tc", "players_current": 8, "players_max": 8,
         "country": "FR", "delay": 0.0},
        {"name": "Delta", "map": "hallway", "game_mode": "tc", "players_current": 0, "players_max": 16,
         "country": "GB", "delay": None},
    ]

    def setUp(self):
        self.procs = []
        self.closers = []
        self.x = xsession.XServer(W, H)
        self.closers.append(self.x.close)
        self.work = xsession.run_dir(BUILD)
        self.closers.append(lambda: xsession.cleanup(self.work))
        self.master, self.service = Service(), Service()
        self.closers += [self.master.close, self.service.close]

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        for close in reversed(self.closers):
            close()

    def serve(self, version):
        listed = []
        for entry in self.LISTED:
            e = {k: v for k, v in entry.items() if k != "delay"}
            if entry["delay"] is None:
                e["identifier"] = identifier(harness.free_udp_port())  # a port nobody answers on
            else:
                answerer = Answerer(entry["delay"])
                self.closers.append(answerer.close)
                e["identifier"] = identifier(answerer.port)
            listed.append(e)
        self.master.routes["/serverlist.json"] = json.dumps(listed).encode()
        self.service.routes["/qz/version/"] = version.encode()
        tiles = [
            {"caption": "Play on the LAN box", "url": identifier(self.lan_port), "tilesize": 1.5,
             "color": 0x00FFFF, "image": base64.b64encode(png(96, 48, (200, 60, 20))).decode()},
            {"caption": "Patch notes", "url": "https://delvora.net/notes", "tilesize": 1.0,
             "color": 0xFFFFFF, "image": base64.b64encode(png(48, 48, (30, 140, 60))).decode()},
            {"caption": "No picture", "url": "", "tilesize": 1.0, "color": 0x8080FF},
        ]
        self.service.routes["/qz/news/"] = json.dumps(tiles).encode()

    def start_lan_server(self):
        self.lan_port, lock = claim_lan_port()
        self.closers.append(lock.close)
        # Unique: servers of other tests on the other LAN ports answer this client's discovery too.
        self.lan_name = "lanbox%d" % os.getpid()
        server = subprocess.Popen([SERVER, "--port", str(self.lan_port), "--bind", "127.0.0.1", "--name", self.lan_name],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(server)
        self.server = server
        self.server_lines = xsession.Lines(server.stdout)
        self.server_lines.until(lambda l: "listening" in l, timeout=30)

    def start_client(self, width=W, height=H):
        config = os.path.join(self.work, "config.ini")
        with open(config, newline="") as f:
            text = f.read()
        text = (text.replace("show_news = 0", "show_news = 1")
                .replace("xres = 800", "xres = %d" % width).replace("yres = 600", "yres = %d" % height)
                .replace("master_server = 127.0.0.1", "master_server = " + self.master.host)
                .replace("service_host = 127.0.0.1", "service_host = " + self.service.host))
        with open(config, "w", newline="") as f:
            f.write(text)
        client = subprocess.Popen([CLIENT], cwd=self.work, env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(client)
        self.client = client
        self.lines = xsession.Lines(client.stdout)
        self.window = self.x.find_window("Delvora")

        self.x.focus(self.window)

    def screen(self):
        return xsession.read_screen(self.x.env)[2]

    def wait_rows(self, want, what, lan_first=True):
        """Waits until the rows' ping colours are want and returns every row. With lan_first,
        more dim green LAN servers (of other tests, answering this client's discovery on the
        other LAN ports) may come before the first wanted row, this test's LAN server."""
        def matches(got):
            extra = len(got) - len(want)
            if not lan_first or extra <= 0:
                return got == want
            return got[extra:] == want and all(n == "dim green" for n in got[:extra])
        try:
            xsession.wait_for(lambda: matches([n for _, n in ping_rows(self.screen(), W, H)]), 30, what)
        except AssertionError:
            raise AssertionError("%s: rows %r, wanted %r" % (what, ping_rows(self.screen(), W, H), want))
        return ping_rows(self.screen(), W, H)

    def press(self, key):
        # Held over a frame or more: the kit takes a key that goes down and up in one frame for
        # no press.
        self.x.xdotool("keydown", key)
        time.sleep(0.2)
        self.x.xdotool("keyup", key)

    def click(self, x, y):
        # Frames see the pointer over the widget, then the button down, then up: the kit takes
        # a press and a release that reach it in the same frame for no click.
        if self.x.xdotool("getmouselocation").split()[:2] != ["x:%d" % x, "y:%d" % y]:
            self.x.xdotool("mousemove", "--sync", x, y)  # --sync waits for a move, none is due here
        time.sleep(0.1)
        self.x.xdotool("mousedown", 1)
        time.sleep(0.2)
        self.x.xdotool("mouseup", 1)

    def test_list_filter_sort_join_kick_and_alert(self):
        self.start_lan_server()
        self.serve("v0.1.5")
        self.start_client()
        self.lines.until(lambda l: "newest game version: v0.1.5" in l)

        # Browser order: the LAN server first (no players: dim), then by players: Alpha 10 (red,
        # 450 ms), Echo 8 of 8 (full: dim, at once), Bravo 5 (yellow, 140 ms), Charlie 1 (green,
        # at once), Delta with nobody (dim "?"). A loaded machine moves a round trip either way by
        # tens of milliseconds: Bravo keeps 30 ms above the yellow bound and 60 ms below red.
        rows = self.wait_rows(["dim green", "red", "dim green", "yellow", "green", "dim green"],
                              "the six rows with their pings")
        self.assertEqual(count(self.screen(), (225, 200, 575, 224), title_blue), 0,
                         "no version alert for the current version")
        self.assertEqual(self.service.requests.count("/qz/news/"), 1)

        # A dim row's name is drawn in grey (115), a bright one's in (230, 230, 230).
        screen = self.screen()

        def grey(level):
            return lambda p: all(abs(c - level) <= 8 for c in p)
        name_box = lambda y: (int(W * 0.125) + 100, y - 6, int(W * 0.5), y + 6)
        self.assertGreater(count(screen, name_box(rows[-4][0]), grey(115)), 15, "Echo (8 of 8) dimmed")
        self.assertEqual(count(screen, name_box(rows[-4][0]), grey(230)), 0)
        self.assertGreater(count(screen, name_box(rows[-5][0]), grey(230)), 15, "Alpha bright")

        # "ctf" in the address field: the LAN server (mode ctf), Alpha (ctf) and Bravo (map
        # ctf_bridge) stay.
        field = (W // 2 - 60, 229)
        self.click(*field)
        self.x.xdotool("type", "--delay", "40", "ctf")
        self.wait_rows(["dim green", "red", "yellow"], "the rows matching ctf")
        for _ in range(3):
            self.press("BackSpace")
        self.wait_rows(["dim green", "red", "dim green", "yellow", "green", "dim green"], "every row again")

        # The Ping header: lower pings first, the unanswered server last. The servers answering
        # at once and the LAN servers (all green) keep no fixed order among themselves.
        header_y = rows[0][0] - (rows[1][0] - rows[0][0])
        self.click(int(W * 0.8), header_y)

        def by_ping():
            got = [n for _, n in ping_rows(self.screen(), W, H)]
            return (len(got) == len(rows) and got[-3:] == ["yellow", "red", "dim green"] and
                    sorted(got[:-3]) == sorted(["dim green"] * (len(rows) - 5) + ["green", "dim green"]))
        xsession.wait_for(by_ping, 30, "the rows by ping")

        # A click on the LAN server's row joins it; its name in the field leaves only its row.
        self.click(*field)
        self.x.xdotool("type", "--delay", "40", self.lan_name)
        rows = self.wait_rows(["dim green"], "the LAN server's row alone", lan_first=False)
        self.click(W // 2, rows[0][0])
        connected = self.server_lines.until(lambda l: "connected from 127.0.0.1" in l, timeout=30)[-1]
        slot = int(connected.split("client ")[1].split()[0])
        # In the game once the connection's first second has passed: the team prompts in red.
        xsession.wait_for(lambda: count(self.screen(), (0, 530, 300, 565),
                                        lambda p: p[0] > 200 and p[1] < 60 and p[2] < 60) > 80,
                          60, "the in-game screen's team prompts")

        # The operator kicks the player: back in the browser, the reason window in front; the
        # refresh now brings a newer version.
        self.serve("v0.1.6")
        self.server.stdin.write("kick %d Bye now\n" % slot)
        self.server.stdin.flush()
        self.lines.until(lambda l: "reason: Bye now" in l)
        reason_title = (260, 252, 540, 272)
        xsession.wait_for(lambda: count(self.screen(), reason_title, title_blue, 2) > 500, 20,
                          "the disconnection window")
        self.lines.until(lambda l: "newest game version: v0.1.6" in l)
        # The reason shows for ten seconds; then the alert, centred at y = 200, has the focus.
        xsession.wait_for(lambda: count(self.screen(), reason_title, title_blue, 2) == 0, 20,
                          "the disconnection window to close")
        alert_title = (230, 202, 570, 222)
        xsession.wait_for(lambda: count(self.screen(), alert_title, title_blue, 2) > 600, 10, "the version alert")


    def test_refresh_starts_one_request_and_a_news_tile_joins(self):
        self.start_lan_server()
        self.serve("v0.1.5")
        self.start_client()
        self.wait_rows(["dim green", "red", "dim green", "yellow", "green", "dim green"], "the rows")
        self.assertEqual(self.master.requests, ["/serverlist.json"])

        # Refresh twice while the master server keeps its answer: one new request.
        self.master.hold = threading.Event()
        refresh = (650, 229)
        self.click(*refresh)
        xsession.wait_for(lambda: len(self.master.requests) == 2, 10, "the refreshed list's request")
        self.click(*refresh)
        self.lines.until(lambda l: "newest game version" in l)  # the refresh's version came in meanwhile
        hold, self.master.hold = self.master.hold, None
        hold.set()
        self.wait_rows(["dim green", "red", "dim green", "yellow", "green", "dim green"], "the rows again")
        self.assertEqual(len(self.master.requests), 2, "a pending list request is not started again")

        # The first tile's url is the LAN server's address: a click joins it, its caption the title.
        self.click(190, 90)
        self.server_lines.until(lambda l: "connected from 127.0.0.1" in l, timeout=30)
        xsession.wait_for(lambda: self.x.xdotool("getwindowname", self.window).strip() ==
                          "Delvora v0.1.5 - Play on the LAN box", 10, "the tile's caption in the title")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
