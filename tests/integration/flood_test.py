"""flood_test.py — the real client under a hostile server's flood of block edits: it keeps
drawing frames through the flood (its frame counter keeps changing on screen), stays connected,
and handles everything in the end (the line sent after the flood reaches its chat)."""

import os
import subprocess
import sys
import unittest

import harness
import xsession

BUILD = harness.build_dir()
CLIENT = os.path.join(BUILD, "delvora")
PEER = os.path.join(BUILD, "delvora-floodpeer")
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")
FLOOD_SECONDS = 6
# The strip of an 800 x 600 window at its left edge where the frame counter is drawn.
FPS_BOX = (0, 300, 60, 440)


class FloodTest(unittest.TestCase):
    def setUp(self):
        self.peer = subprocess.Popen([PEER, "--map", MAP, "--wait", "1", "--seconds", str(FLOOD_SECONDS),
                                      "--linger", "60"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.peer_lines = xsession.Lines(self.peer.stdout)
        listening = self.peer_lines.until(lambda l: l.startswith("listening"), timeout=20)[-1]
        self.port = int(listening.split("=")[1])
        self.x = xsession.XServer(800, 600)
        self.work = xsession.run_dir(BUILD, ["show_fps = 1"])
        self.client = None

    def tearDown(self):
        for proc in (self.client, self.peer):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
        self.x.close()
        xsession.cleanup(self.work)

    def test_client_draws_and_stays_through_a_flood_of_edits(self):
        self.client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                       env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = xsession.Lines(self.client.stdout)
        lines.any(lambda l: "map data was" in l, timeout=60)
        self.peer_lines.until(lambda l: l.startswith("flooding"), timeout=30)

        # While the edits pour in, the frame counter on screen keeps changing: frames are drawn.
        _, _, old = xsession.read_screen(self.x.env)
        for _ in range(3):
            old = xsession.wait_screen_change(self.x.env, old, FPS_BOX, 0.0, timeout=FLOOD_SECONDS, step=1)
        done = self.peer_lines.until(lambda l: l.startswith("flood done") or l.startswith("gone"),
                                     timeout=FLOOD_SECONDS + 60)[-1]
        self.assertTrue(done.startswith("flood done"), "the client left during the flood: " + done)
        sent = int(done.split("=")[1])
        self.assertGreater(sent, 10000, "a flood that deserves the name")

        # Everything sent before the last line is handled, on the same connection.
        seen = lines.until(lambda l: "flood over" in l or "disconnected" in l, timeout=120)
        self.assertIn("flood over", seen[-1], "\n".join(seen[-10:]))
        self.assertIsNone(self.client.poll())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
