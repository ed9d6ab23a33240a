"""chat_test.py — the chat as a player meets it, on the project's server with a probe as the
other player: T and Enter send a global message with exactly the typed text, Y a team message,
Tab completes a player's name, the other side's message appears at the lower left in its team's
colour and its team change in the kill feed at the upper left, and Esc gives the keys back to
walking."""

import os
import subprocess
import sys
import time
import unittest

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
CLIENT = os.path.join(BUILD, "delvora")
PROBE = os.path.join(BUILD, "delvora-probe")
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")
W, H = 800, 600
CHAT = (0, 490, 250, 575)    # chat lines: slot 1's top at 0.15·h above the bottom, older ones below
FEED = (0, 15, 400, 45)      # kill feed: its first line's top 22 px below the window's top
INPUT = (0, 470, 120, 500)   # the input line's "Global:" or "Team:", 0.15·h + 20·s above the bottom


def count(pixel, box, test):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(pixel(x, y)))


def blue(p):
    """The Blue team's text (40, 96, 224); the sky behind it is (128, 168, 216)."""
    return p[2] > 180 and p[0] < 90 and p[1] < 140


class ChatTest(xsession.WindowTest):
    def press(self, key):
        self.x.xdotool("key", "--window", self.window, key)

    def say(self, opening_key, text, extra_keys=()):
        # Typed only once the input shows: characters before the frame that opens it are not its.
        # The lines there settle first (an echo of the last message may still be on its way), so
        # that the change seen is the input opening.
        before = xsession.wait_screen_still(self.x.env, (0, INPUT[1], CHAT[2], CHAT[3]), share=0.0, reads=2,
                                            interval=0.2, step=2)
        self.press(opening_key)
        xsession.wait_screen_change(self.x.env, before, INPUT, 0.01, step=2)
        self.x.xdotool("type", "--delay", "30", text)
        for key in extra_keys:
            self.press(key)
        self.press("Return")

    def screen(self):
        return xsession.read_screen(self.x.env)[2]

    def test_sending_completion_receiving_and_closing(self):
        self.server, server_lines = self.spawn(
            [SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--map", MAP], stdin=subprocess.PIPE)
        server_lines.until(lambda l: "listening" in l, timeout=20)
        client, lines = self.spawn([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                   env=dict(self.x.env, ALSOFT_DRIVERS="null"))
        self.window = self.x.find_window("Delvora")

        self.x.focus(self.window)
        lines.any(lambda l: "map data was" in l, timeout=60)
        xsession.wait_team_prompts(self.x.env)
        self.press("1")
        self.press("1")
        server_lines.until(lambda l: "joined team 0" in l and "xtest" in l)

        # The other player, a team mate; a few seconds on it answers its team and changes team.
        probe, probe_lines = self.spawn([PROBE, "--port", str(self.port), "--join", "watcher", "--team", "0",
                                         "--hold", "60", "--timeout", "90", "--act-after", "8",
                                         "--team-chat", "hi from blue", "--change-team", "1"])
        probe_lines.until(lambda l: l.startswith("create_player") and "name=watcher" in l, timeout=30)

        self.say("t", "hello team")
        # The first global line (the mate's own team line may come first on a slow machine).
        got = probe_lines.until(lambda l: l.startswith("chat ") and " type=0 " in l)[-1]
        self.assertRegex(got, r"^chat id=\d+ type=0 text=hello_team$", "exactly the typed bytes, to everyone")
        self.say("y", "hold the bridge")
        got = probe_lines.until(lambda l: l.startswith("chat ") and "bridge" in l)[-1]
        self.assertRegex(got, r"^chat id=\d+ type=1 text=hold_the_bridge$", "to the team")
        self.say("t", "gg wat", extra_keys=("Tab",))
        got = probe_lines.until(lambda l: l.startswith("chat ") and "gg" in l)[-1]
        self.assertTrue(got.endswith("text=gg_watcher"), got)

        # The team mate's message in the team's colour at the lower left (over what the own team
        # message already shows there), its team change (a death) in the kill feed at the top.
        before = count(self.screen(), CHAT, blue)
        server_lines.until(lambda l: "chat watcher (team): hi from blue" in l, timeout=30)
        xsession.wait_for(lambda: count(self.screen(), CHAT, blue) > before + 30, 10, "the team mate's blue line")
        server_lines.until(lambda l: '"watcher" changes team' in l, timeout=30)
        xsession.wait_for(lambda: count(self.screen(), FEED, blue) > 20, 10, "the kill feed's line")

        # Esc closes the input unsent; W walks again afterwards.
        self.press("t")
        time.sleep(0.2)
        self.x.xdotool("type", "--delay", "30", "www")
        self.press("Escape")
        world = (0, 100, W, 450)
        still = xsession.wait_screen_still(self.x.env, world)
        self.x.xdotool("keydown", "w")
        try:
            xsession.wait_screen_change(self.x.env, still, world, 0.1, step=8)
        finally:
            self.x.xdotool("keyup", "w")
        time.sleep(0.5)
        self.assertFalse(any("www" in l for l in server_lines.seen), "Esc sent nothing")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
