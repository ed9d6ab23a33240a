"""game_state_test.py — the real client in a game on the project's server: the team and
weapon keys join it, the players already there are announced, a team change reaches the
server, console chat reaches the chat lines and a kick brings back its reason."""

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
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")


class GameStateTest(unittest.TestCase):
    def setUp(self):
        self.x = xsession.XServer(1024, 768)
        self.work = xsession.run_dir(BUILD)
        self.port = harness.free_udp_port()
        self.server = subprocess.Popen([SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--map", MAP,
                                        "--bots", "2"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True)
        self.server_lines = xsession.Lines(self.server.stdout)
        self.server_lines.until(lambda l: "listening" in l, timeout=20)
        self.client = None

    def tearDown(self):
        for proc in (self.client, self.server):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
        self.x.close()
        xsession.cleanup(self.work)

    def console(self, command):
        self.server.stdin.write(command + "\n")
        self.server.stdin.flush()

    def press(self, window, key):
        self.x.xdotool("key", "--window", window, key)

    def test_join_change_chat_and_kick(self):
        self.client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                       env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = xsession.Lines(self.client.stdout)
        lines.until(lambda l: "successful" in l, timeout=40)
        # the state packet is in (it logs the map's size) and the team selection open; it may
        # come before the connection counts as successful
        lines.any(lambda l: "map data was" in l, timeout=60)
        # the bots were there first: their existing-player records name their teams (they may
        # arrive after the connection's first second)
        seen = set(l for l in lines.seen if "joined the" in l)
        for bot in ("Bot0 joined the Blue team", "Bot1 joined the Green team"):
            if not any(bot in l for l in seen):
                lines.until(lambda l, bot=bot: bot in l)

        window = self.x.find_window("Delvora")
        self.x.xdotool("windowfocus", "--sync", window)
        self.press(window, "1")  # team selection, open since the state packet: Blue
        self.press(window, "1")  # weapon selection: rifle, and the join request goes out
        joined = self.server_lines.until(lambda l: 'joined team 0' in l and "xtest" in l)[-1]
        slot = int(re.search(r"player (\d+) ", joined).group(1))
        lines.until(lambda l: "xtest joined the Blue team" in l)

        # once joined, a change is a packet of its own (the server then holds the player dead
        # for its respawn delay and logs no second change meanwhile, so one is tried here)
        self.press(window, "comma")
        self.press(window, "2")
        self.server_lines.until(lambda l: '"xtest" changes team' in l)

        self.console("say Round two starts")
        lines.until(lambda l: "Round two starts" in l)

        self.console("kick %d Too quick" % slot)
        lines.until(lambda l: "server disconnected! reason: Too quick" in l)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
