"""objectives_test.py — the objectives on the project's server. Capture the flag as a player
meets it: a probe on the real client's team walks over the enemy intel and back to its base; the
client's chat list has the pickup and the capture, and the capture limit of 1 makes it the win
shown as the red centre message; the server checked the client's handshake echo, logged its
version and took its extensions; the fog of --fog is the sky, and the operator's fog command
changes it. Territory control: two probes take the neutral middle territory at two heads."""

import os
import re
import subprocess
import sys
import unittest

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
CLIENT = os.path.join(BUILD, "delvora")
PROBE = os.path.join(BUILD, "delvora-probe")
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")
W, H = 800, 600
CENTRE = (150, 250, 650, 350)  # the centre message, 53 px tall at y = h/2
SKY = (300, 5, 500, 40)        # the top of a first-person view over the island


def count(pixel, box, test):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if test(pixel(x, y)))


def red(p):
    return p[0] > 200 and p[1] < 60 and p[2] < 60


def near(rgb):
    return lambda p: all(abs(int(p[k]) - rgb[k]) <= 12 for k in range(3))


class ObjectivesTest(xsession.WindowTest):
    def screen(self):
        return xsession.read_screen(self.x.env)[2]

    def test_a_capture_that_wins_the_round_on_a_real_client(self):
        self.server, server_lines = self.spawn(
            [SERVER, "--port", str(self.port), "--map", MAP, "--caps", "1", "--fog", "60,200,120"],
            stdin=subprocess.PIPE)
        server_lines.until(lambda l: "listening" in l, timeout=20)

        # Where the objectives are: a probe that only loads the state data.
        _, look = self.spawn([PROBE, "--port", str(self.port), "--cached", "1", "--timeout", "30"])
        ctf = look.until(lambda l: l.startswith("ctf "))[-1]
        spots = dict((k, [float(v) for v in p.split(",")]) for k, p in re.findall(r"(\w+)=([-\d.,]+,[-\d.]+)", ctf))
        self.assertIn("limit=1 ", ctf)

        client, lines = self.spawn([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                   env=dict(self.x.env, ALSOFT_DRIVERS="null"))
        window = self.x.find_window("Delvora")

        self.x.focus(window)
        lines.any(lambda l: "map data was" in l, timeout=60)
        # The client's side of the negotiation, as the server saw it.
        server_lines.until(lambda l: "answered the handshake" in l, timeout=10)
        server_lines.until(lambda l: re.search(r"runs '.' 0\.1\.5 \"Delvora", l), timeout=10)
        server_lines.until(lambda l: "announces 4 extensions" in l, timeout=10)
        # The keys count once the state data opened the team selection (its prompts in red).
        def red(p):
            return p[0] > 200 and p[1] < 60 and p[2] < 60
        xsession.wait_for(lambda: count(self.screen(), (0, 530, 300, 565), red) > 80, 30, "the team prompts")
        for key in ("1", "1"):
            self.x.xdotool("key", "--window", window, key)
        server_lines.until(lambda l: "joined team 0" in l and "xtest" in l)
        # The fog of the setting is the sky.
        xsession.wait_for(lambda: count(self.screen(), SKY, near((60, 200, 120))) > 100, 20, "the fog of --fog")

        # The operator puts the runner on the enemy intel, then on its own base (a probe sends no
        # keys for the server's simulation to walk it), eyes 2.5 cells over the ground.
        def eye(p):
            return "%.2f %.2f %.2f" % (p[0], p[1], p[2] - 2.5)
        _, runner = self.spawn([PROBE, "--port", str(self.port), "--join", "Runner", "--team", "0",
                                "--hold", "30", "--timeout", "90"])
        created = runner.until(lambda l: l.startswith("create_player") and "name=Runner" in l)[-1]
        slot = int(re.search(r"id=(\d+)", created).group(1))
        self.server.stdin.write("move %d %s\n" % (slot, eye(spots["intel1"])))
        self.server.stdin.flush()
        runner.until(lambda l: l.startswith("intel_pickup "), timeout=20)
        self.server.stdin.write("move %d %s\n" % (slot, eye(spots["base0"])))
        self.server.stdin.flush()
        runner.until(lambda l: l.startswith("intel_capture "), timeout=40)
        got = runner.seen
        me = created.split()[1]
        self.assertTrue(any(l == "intel_pickup " + me for l in got), "the runner took the intel")
        self.assertIn("intel_capture %s winning=1" % me, got, "the only capture needed wins")

        # The real client's chat list: the pickup and the capture; the win in red at the centre.
        lines.until(lambda l: "Runner has the Green Intel" in l, timeout=10)
        lines.until(lambda l: "Runner has captured the Green Intel" in l, timeout=10)
        xsession.wait_for(lambda: count(self.screen(), CENTRE, red) > 60, 5, "\"Blue Team Wins!\" at the centre")

        # The operator's fog reaches the client in play.
        self.server.stdin.write("fog 90,90,200\n")
        self.server.stdin.flush()
        xsession.wait_for(lambda: count(self.screen(), SKY, near((90, 90, 200))) > 100, 20, "the operator's fog")

    def test_territory_taken_by_two_heads(self):
        """Two probes of team 0 stand on the neutral middle territory: their bars fill at two heads
        and it becomes theirs; a spectator sees the capture but no bar."""
        self.server, server_lines = self.spawn([SERVER, "--port", str(self.port), "--map", MAP, "--mode", "tc"],
                                               stdin=subprocess.PIPE)
        server_lines.until(lambda l: "listening" in l, timeout=20)
        _, look = self.spawn([PROBE, "--port", str(self.port), "--cached", "1", "--timeout", "30"])
        middle = look.until(lambda l: l.startswith("territory i=3 "))[-1]
        self.assertTrue(middle.endswith(" team=2"), middle)
        x, y, z = [float(v) for v in re.search(r"pos=([-\d.,]+)", middle).group(1).split(",")]
        there = "%.2f,%.2f,%.2f" % (x, y, z - 2.5)
        # The operator puts both takers on the territory (a probe sends no keys for the server's
        # simulation to walk it there).
        takers = [self.spawn([PROBE, "--port", str(self.port), "--join", name, "--team", "0", "--hold", "60",
                              "--timeout", "90"])[1] for name in ("Ta", "Tb")]
        for name, lines in zip(("Ta", "Tb"), takers):
            me = lines.until(lambda l: l.startswith("create_player") and ("name=" + name) in l)[-1]
            slot = int(re.search(r"id=(\d+)", me).group(1))
            self.server.stdin.write("move %d %s\n" % (slot, there.replace(",", " ")))
            self.server.stdin.flush()
        _, far = self.spawn([PROBE, "--port", str(self.port), "--join", "Far", "--team", "255", "--hold", "40",
                             "--timeout", "60"])
        for lines in takers:
            lines.until(lambda l: l.startswith("progress_bar territory=3 team=0 rate=2 "), timeout=20)
        for lines in takers + [far]:
            lines.until(lambda l: l == "territory_capture territory=3 winning=0 team=0", timeout=20)
        self.assertFalse(any(l.startswith("progress_bar") for l in far.seen), "no bar for a spectator")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
