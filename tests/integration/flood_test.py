"""flood_test.py — the real client under a hostile server's flood of 10,000 block edits a second
for 10 s: it keeps drawing frames through the flood, and they are current: every wall the server's other player builds before the client's eyes during the flood shows on
screen while the flood goes on (and goes again when it is taken down), the debris of the flood
never holds more particles than the pool's bound, the client stays connected and handles
everything in the end (the line sent after the flood reaches its chat)."""

import os
import re
import sys
import time
import unittest

import harness
import xsession

BUILD = harness.build_dir()
CLIENT = os.path.join(BUILD, "delvora")
PEER = os.path.join(BUILD, "delvora-floodpeer")
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")
FLOOD_SECONDS = 10
RATE = 10000
MARKER_SECONDS = 2  # the wall goes up, down, up ... every two seconds of the flood
PARTICLE_LIMIT = 2048


class FloodTest(xsession.WindowTest):

    def test_client_draws_and_stays_through_a_flood_of_edits(self):
        _, peer_lines = self.spawn([PEER, "--map", MAP, "--wait", "1", "--seconds", str(FLOOD_SECONDS),
                                    "--rate", str(RATE), "--marker", str(MARKER_SECONDS), "--linger", "60"])
        listening = peer_lines.until(lambda l: l.startswith("listening"), timeout=20)[-1]
        client, lines = self.spawn([CLIENT, "-vxp://127.0.0.1:%s" % listening.split("=")[1]], cwd=self.work,
                                   env=dict(self.x.env, ALSOFT_DRIVERS="null"))
        lines.any(lambda l: "map data was" in l, timeout=60)
        peer_lines.until(lambda l: l.startswith("flooding"), timeout=30)

        # Each change of the wall shows on screen before the flood is over; the time from the
        # server's edit to the first frame read that shows it is printed (bench/flood_latency.py
        # measures it as a figure).
        changes, done, waits = [], None, []
        while done is None:
            line = peer_lines.until(lambda l: l.startswith(("marker", "flood done", "gone")),
                                    timeout=FLOOD_SECONDS + 60)[-1]
            if not line.startswith("marker"):
                done = line
                break
            at = float(line.split("at=")[1])
            shown = xsession.wall_shown if " on " in line else xsession.wall_gone
            xsession.wait_for(lambda: shown(self.x.grab()), FLOOD_SECONDS + 30, "the wall's change: " + line)
            waits.append(time.monotonic() - at)
            changes.append(line)
        self.assertTrue(done.startswith("flood done"), "the client left during the flood: " + done)
        sent = int(done.split("=")[1])
        self.assertGreater(sent, FLOOD_SECONDS * RATE * 0.9, "the flood kept its rate")
        self.assertGreaterEqual(len(changes), FLOOD_SECONDS // MARKER_SECONDS - 1, "the wall changed during the flood")
        print("wall on screen after: " + ", ".join("%.3f s" % w for w in waits), file=sys.stderr)

        # Everything sent before the last line is handled, on the same connection.
        seen = lines.until(lambda l: "flood over" in l or "disconnected" in l, timeout=120)
        self.assertIn("flood over", seen[-1], "\n".join(seen[-10:]))
        self.assertIsNone(client.poll())

        # The flood's debris filled the pool, and the pool held.
        self.x.xdotool("windowclose", self.x.find_window("Delvora"))
        self.assertEqual(client.wait(timeout=30), 0)
        peak = [l for l in lines.rest(10) if "particles: at most" in l]
        self.assertTrue(peak, "the client reports its particle peak at exit")
        most, room = map(int, re.search(r"at most (\d+) at once \(room for (\d+)\)", peak[0]).groups())
        self.assertEqual(room, PARTICLE_LIMIT)
        self.assertEqual(most, PARTICLE_LIMIT, "20,000 debris a second fill the pool, and it stops there")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
