"""bot_match_test.py — a match of bots alone on the project's server and the island map: eight
bots, four a team, play territory control for a minute (both teams go for the neutral territory
in the middle); the server's log shows kills by the weapons on both sides, no bot is kicked by
the rules, and the server ends cleanly on "quit"."""

import os
import re
import subprocess
import sys
import time
import unittest

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
ISLAND = os.path.join(BUILD, "run", "maps", "island.vxl")
MATCH_SECONDS = 60


class BotMatchTest(unittest.TestCase):
    def test_eight_bots_fight_for_a_minute(self):
        port = harness.free_udp_port()
        server = subprocess.Popen([SERVER, "--port", str(port), "--bind", "127.0.0.1", "--map", ISLAND,
                                   "--mode", "tc", "--bots", "8"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            lines = xsession.Lines(server.stdout)
            lines.until(lambda l: "listening" in l, timeout=30)
            time.sleep(MATCH_SECONDS)  # the match's length, not a wait for anything
            self.assertIsNone(server.poll(), "the server runs through the match")
            server.stdin.write("quit\n")
            server.stdin.flush()
            self.assertEqual(server.wait(timeout=30), 0)
        finally:
            if server.poll() is None:
                server.kill()
                server.wait()
        try:
            lines.until(lambda l: False, timeout=30)
        except AssertionError as e:
            self.assertIn("stream ended", str(e))  # every line up to the end is read

        teams = {}
        for line in lines.seen:
            m = re.search(r'bot (\d+) "[^"]*" joined team (\d)', line)
            if m:
                teams[int(m.group(1))] = int(m.group(2))
        self.assertEqual(sorted(teams.values()), [0, 0, 0, 0, 1, 1, 1, 1], "four bots a team")

        kills = {0: 0, 1: 0}
        for line in lines.seen:
            m = re.search(r'player (\d+) "[^"]*" killed by (\d+) \(type (\d)\)', line)
            if m and int(m.group(1)) != int(m.group(2)) and int(m.group(3)) <= 3:
                kills[teams[int(m.group(2))]] += 1
        print("kills by team:", kills)
        self.assertGreater(kills[0], 0, "team 0 scored no kill")
        self.assertGreater(kills[1], 0, "team 1 scored no kill")
        self.assertFalse([l for l in lines.seen if "kicked" in l], "no bot is kicked by the rules")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
