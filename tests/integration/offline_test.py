"""offline_test.py — a local map played offline: the player walks and the view turns."""

import os
import subprocess
import sys
import unittest

import harness
import xsession

BUILD = harness.build_dir()
CLIENT = os.path.join(BUILD, "delvora")


def changed_share(a, b, width, height):
    """Share of sampled pixels that differ clearly between two screens."""
    return xsession.changed_share(a, b, (0, 0, width, height), 8)


class OfflineTest(unittest.TestCase):
    def setUp(self):
        self.x = xsession.XServer(800, 600)
        self.work = xsession.run_dir(BUILD)
        self.client = None

    def tearDown(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        self.x.close()
        xsession.cleanup(self.work)

    def start(self, arg):
        self.client = subprocess.Popen([CLIENT, arg], cwd=self.work, env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return xsession.Lines(self.client.stdout)

    def test_walking_and_turning_on_the_town_map(self):
        lines = self.start("-map:maps/town.vxl")
        lines.until(lambda l: "playing the local map maps/town.vxl" in l, timeout=20)
        window = self.x.find_window("Delvora v0.1.5 - maps/town.vxl")
        self.x.xdotool("windowfocus", "--sync", window)
        width, height, _ = xsession.read_screen(self.x.env)
        screen = (0, 0, width, height)
        xsession.wait_screen_still(self.x.env, screen)  # the workers have meshed the map
        _, _, before = xsession.read_screen(self.x.env)
        _, _, still = xsession.read_screen(self.x.env)
        self.assertLess(changed_share(before, still, width, height), 0.05, "the view moves without input")
        self.x.xdotool("mousemove_relative", "--", "200", "0")
        try:
            turned = xsession.wait_screen_change(self.x.env, still, screen, 0.2, step=8)
        except AssertionError as e:
            self.fail("the mouse did not turn the view: " + str(e))
        # The view settles after the turn; then W is held until the view has moved.
        turned = xsession.wait_screen_still(self.x.env, screen)
        self.x.xdotool("keydown", "w")
        try:
            xsession.wait_screen_change(self.x.env, turned, screen, 0.2, step=8)
        except AssertionError as e:
            self.fail("holding W did not move the view: " + str(e))
        finally:
            self.x.xdotool("keyup", "w")
        self.x.xdotool("windowclose", window)
        self.assertEqual(self.client.wait(timeout=20), 0)

    def test_missing_map_fails(self):
        lines = self.start("-map:maps/none.vxl")
        self.assertEqual(self.client.wait(timeout=20), 1)
        lines.until(lambda l: "could not open the map 'maps/none.vxl'" in l, timeout=5)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
