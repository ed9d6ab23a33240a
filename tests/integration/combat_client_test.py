"""combat_client_test.py — a real client under fire on the project's server, on a flat map: it
joins the second team with the rifle; a probe of the first team walks up to it by its keys
alone and fires a torso hit every two seconds. The client shows the hit indicator and the lower
health (white at 51, red at 2), the kill feed's line of its death, and after the respawn delay
the full health again. Frames are read back from the X server."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
CLIENT = os.path.join(BUILD, "delvora")
PROBE = os.path.join(BUILD, "delvora-probe")
W, H = 800, 600
HEALTH, INDICATOR, FEED = xsession.HUD_HEALTH, xsession.HUD_INDICATOR, xsession.HUD_FEED
count, red, white = xsession.count, xsession.red, xsession.white


class CombatClientTest(xsession.WindowTest):
    CLIENT_LINES = ("name = bravo",)

    def setUp(self):
        super().setUp()
        self.tmp = tempfile.mkdtemp()
        self.flat = os.path.join(self.tmp, "flat.vxl")
        harness.write_flat_map(self.flat)

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def screen(self):
        return self.x.grab()

    def wait_pixels(self, box, test, least, what, timeout=30):
        xsession.wait_for(lambda: count(self.screen(), box, test) >= least, timeout, what)

    def test_hits_lower_the_health_and_a_kill_shows_in_the_feed(self):
        server = subprocess.Popen([SERVER, "--port", str(self.port), "--map", self.flat], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(server)
        server_lines = xsession.Lines(server.stdout)
        server_lines.until(lambda l: "listening" in l, timeout=20)
        client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                  env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(client)
        lines = xsession.Lines(client.stdout)
        window = self.x.find_window("Delvora")

        self.x.focus(window)
        lines.any(lambda l: "map data was" in l, timeout=60)
        xsession.wait_team_prompts(self.x.env)  # the keys count once the team selection is open
        self.x.xdotool("key", "--window", window, "2")  # the second team
        self.x.xdotool("key", "--window", window, "1")  # the rifle
        server_lines.until(lambda l: '"bravo" joined team 1' in l)
        self.wait_pixels(HEALTH, white, 150, "the white health number")

        hunter = subprocess.Popen([PROBE, "--port", str(self.port), "--join", "alpha", "--team", "0", "--hunt",
                                   "bravo", "--shot-interval", "2", "--hold", "200", "--timeout", "200"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(hunter)
        hunter_lines = xsession.Lines(hunter.stdout)
        hunter_lines.until(lambda l: l.startswith("hunt near"), timeout=90)
        self.assertEqual(count(self.screen(), FEED, red), 0, "no kill feed line before the fight")

        # Each hit shows the indicator for half a second: the first or the second is caught.
        seen = False
        for shot in (1, 2):
            hunter_lines.until(lambda l: l == "hunt shot=%d" % shot, timeout=30)
            end = time.monotonic() + 0.6
            while not seen and time.monotonic() < end:
                seen = count(self.screen(), INDICATOR, red, step=2) > 40
            if shot == 1:
                screen = self.screen()
                self.assertGreater(count(screen, HEALTH, white), 60, "51 is still white")
        self.assertTrue(seen, "the hit indicator after a hit")
        self.wait_pixels(HEALTH, red, 100, "the red health of 2")

        # The death: the kill feed's line at the upper left, red as the local player's.
        hunter_lines.until(lambda l: l.startswith("kill_action victim=") and "killer=" in l and "type=0" in l)
        self.wait_pixels(FEED, red, 20, "the kill feed's line of the death")
        # Back after the delay: full health, white again.
        self.wait_pixels(HEALTH, white, 150, "the full health after the respawn", timeout=30)
        self.assertFalse(any("corrected" in l for l in server_lines.seen), "nobody's position was corrected")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
