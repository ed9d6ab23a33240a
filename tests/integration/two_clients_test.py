"""two_clients_test.py — two real clients and bots in one game on the project's server: both
join with the team and weapon keys and see each other arrive, an operator's edit changes both
maps on screen, chat reaches both, a map change reloads both, a kick sends one back with its
reason."""

import os
import re
import subprocess
import sys
import unittest

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
ISLAND = os.path.join(BUILD, "run", "maps", "island.vxl")
TOWN = os.path.join(BUILD, "run", "maps", "town.vxl")


def top_depths(path, cells):
    """The depth of the first solid cell of each (x, y) column of a 512 × 512 VXL map."""
    with open(path, "rb") as f:
        data = f.read()
    wanted = {y * 512 + x: (x, y) for x, y in cells}
    found = {}
    p = 0
    for column in range(512 * 512):
        first = None
        while True:
            n, s, e = data[p], data[p + 1], data[p + 2]
            if first is None:
                first = s
            if n == 0:
                p += 4 * (e - s + 2)
                break
            p += 4 * n
        if column in wanted:
            found[wanted[column]] = first
    return found


class TwoClientsTest(unittest.TestCase):
    def setUp(self):
        self.port = harness.free_udp_port()
        self.server = subprocess.Popen([SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--map", ISLAND,
                                        "--bots", "4"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True)
        self.server_lines = xsession.Lines(self.server.stdout)
        self.server_lines.until(lambda l: "listening" in l, timeout=20)
        self.clients = [xsession.Client(BUILD, "alpha"), xsession.Client(BUILD, "bravo")]

    def tearDown(self):
        for c in self.clients:
            c.close()
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait()

    def console(self, command):
        self.server.stdin.write(command + "\n")
        self.server.stdin.flush()

    def test_a_game_of_two(self):
        a, b = self.clients
        for c in self.clients:
            c.start(self.port)
        for c in self.clients:
            c.lines.until(lambda l: "successful" in l, timeout=40)
            # the state packet is in (it logs the map's size): the map is loaded and the team
            # selection open; it may come before the connection counts as successful
            c.lines.any(lambda l: "map data was" in l, timeout=60)

        # Before joining both look down on the middle of the map; the operator digs a pit
        # there, and both screens show it.
        centre = (300, 200, 500, 400)
        before = [xsession.wait_screen_still(c.x.env, centre) for c in self.clients]
        spots = [(256 + dx, 256 + dy) for dx in range(-9, 10, 3) for dy in range(-9, 10, 3)]
        depths = top_depths(ISLAND, spots)
        for (x, y), z in sorted(depths.items()):
            self.console("block 3 %d %d %d" % (x, y, z + 1))
        for c, old in zip(self.clients, before):
            try:
                xsession.wait_screen_change(c.x.env, old, centre, 0.1, timeout=60)
            except AssertionError as e:
                self.fail(c.name + " does not show the pit: " + str(e))

        # Team 1 (Blue), then the rifle: each joins and sees the other arrive.
        for c in self.clients:
            c.press("1")
            c.press("1")
        slots = {}
        for c in self.clients:
            # the two join in either order
            line = self.server_lines.any(lambda l: '"%s" joined team 0' % c.name in l)
            slots[c.name] = int(re.search(r"player (\d+) ", line).group(1))
        a.lines.until(lambda l: "bravo joined the Blue team" in l)
        b.lines.until(lambda l: "alpha joined the Blue team" in l)

        self.console("say Welcome both")
        for c in self.clients:
            c.lines.until(lambda l: "Welcome both" in l)

        # A new map: both load the town and stay connected.
        self.console("map " + TOWN)
        for c in self.clients:
            c.lines.until(lambda l: "map name: town" in l)
            got = c.lines.until(lambda l: "map data was" in l, timeout=60)[-1]
            self.assertGreater(int(re.search(r"map data was (\d+) bytes", got).group(1)), 100000)

        # The operator kicks alpha: it is sent back with the reason, bravo plays on.
        slot = slots["alpha"]
        self.console("kick %d Enough for today" % slot)
        a.lines.until(lambda l: "server disconnected! reason: Enough for today" in l)
        self.assertIsNone(b.proc.poll())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
