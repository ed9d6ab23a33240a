"""duel_test.py — two real clients fight on the project's server, on a flat map: "alpha" of the
first team and "bravo" of the second join with the SMG; the operator puts them face to face at
eye height, and alpha's real clicks fire. The first head shot (75) leaves bravo alive at 25, the
red number, with the hit indicator; the second kills: the kill feed's line shows in both
clients, and bravo comes back with full health after the respawn delay. Then the operator puts
alpha on the enemy intel and on its own base: both clients show the capture line in their chat
and, on the scoreboard (Tab), the first team's "1-10" against the second's "0-10". Frames are
read back from both X servers; DELVORA_FRAMES names a folder to keep the ones looked at."""

import os
import re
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
W, H = 800, 600
HEALTH, INDICATOR, FEED = xsession.HUD_HEALTH, xsession.HUD_INDICATOR, xsession.HUD_FEED
count, red, white = xsession.count, xsession.red, xsession.white
SMG_DELAY = 0.1  # seconds between the SMG's rounds
EYE = harness.FLAT_TOP - 2.5  # the wire's z of a standing player's eye on the flat map
HEAD = (380, 275, 420, 295)   # the upper face of a player 4 cells ahead, above the horizon
CHAT = (0, 495, 400, 540)     # the newest chat lines, just above the bottom's HUD
# The scoreboard's team scores, "N-10" in the team's colour centred at a quarter and three
# quarters of the width: the rows above the team name's line, clear of the minimap.
SCORE_ROWS = (112, 141)
SCORE_COLUMNS = ((120, 256), (520, 656))
TEAM_COLOURS = ((0x28, 0x60, 0xE0), (0x38, 0xB0, 0x30))


def near(rgb, tolerance=40):
    return lambda p: all(abs(p[k] - rgb[k]) < tolerance for k in range(3))


def score_digit(pixel, team):
    """The first digit of a team's "N-10" on the scoreboard, read against the two digits of
    the limit drawn beside it: "1" or "0" (whichever glyph it matches better), or None when the
    score does not show as four glyphs."""
    x0, x1 = SCORE_COLUMNS[team]
    y0, y1 = SCORE_ROWS
    ink = near(TEAM_COLOURS[team])
    cells = {(x, y) for x in range(x0, x1) for y in range(y0, y1) if ink(pixel(x, y))}
    columns = sorted({x for x, _ in cells})
    glyphs, run = [], []
    for x in columns:
        if run and x != run[-1] + 1:
            glyphs.append(run)
            run = []
        run.append(x)
    if run:
        glyphs.append(run)
    if len(glyphs) != 4:
        return None

    def shape(run):
        left, top = run[0], min(y for x, y in cells if run[0] <= x <= run[-1])
        return {(x - left, y - top) for x, y in cells if run[0] <= x <= run[-1]}

    first, one, zero = shape(glyphs[0]), shape(glyphs[2]), shape(glyphs[3])

    def likeness(a, b):
        return len(a & b) / len(a | b)
    return "1" if likeness(first, one) > likeness(first, zero) else "0"


class DuelTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.flat = os.path.join(self.tmp, "flat.vxl")
        harness.write_flat_map(self.flat)
        self.frames = os.environ.get("DELVORA_FRAMES")
        self.port = harness.free_udp_port()
        self.server = subprocess.Popen([SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--map", self.flat],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True)
        self.server_lines = xsession.Lines(self.server.stdout)
        self.server_lines.until(lambda l: "listening" in l, timeout=20)
        self.alpha = xsession.Client(BUILD, "alpha")
        self.bravo = xsession.Client(BUILD, "bravo")

    def tearDown(self):
        for c in (self.alpha, self.bravo):
            c.close()
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def console(self, command):
        self.server.stdin.write(command + "\n")
        self.server.stdin.flush()

    def keep(self, pixel, name):
        if self.frames:
            os.makedirs(self.frames, exist_ok=True)
            xsession.save_png(pixel, W, H, os.path.join(self.frames, name + ".png"))
        return pixel

    def join(self, c, team):
        """The team key, then the SMG's, once the team selection shows; the player's slot."""
        c.lines.any(lambda l: "map data was" in l, timeout=60)
        xsession.wait_team_prompts(c.x.env)
        c.press(str(team + 1))
        c.press("2")
        line = self.server_lines.any(lambda l: '"%s" joined team %d' % (c.name, team) in l)
        return int(re.search(r"player (\d+) ", line).group(1))

    def wait_facing(self, c):
        """Waits until the enemy's face covers the sky at c's crosshair and the view is still."""
        def face():
            pixel = c.screen()
            sky = pixel(400, 100)
            return count(pixel, HEAD, lambda p: sum(abs(a - b) for a, b in zip(p, sky)) > 60) > 600
        xsession.wait_for(face, 30, c.name + ": the enemy's face at the crosshair")
        xsession.wait_screen_still(c.x.env, INDICATOR)

    def fire(self, c):
        """One real click in c's window, the button down and up in one burst of input: the
        frame that takes it fires one round."""
        c.x.focus(c.window())
        c.x.xdotool("mousedown", "1", "mouseup", "1")

    def scores(self, c):
        """The first digits of both teams' scores on c's scoreboard, read while Tab is held."""
        c.x.focus(c.window())
        c.x.xdotool("keydown", "Tab")
        try:
            def read():
                pixel = c.screen()
                digits = (score_digit(pixel, 0), score_digit(pixel, 1))
                return (digits, pixel) if None not in digits else None
            digits, pixel = xsession.wait_for(read, 20, c.name + ": both scores on the scoreboard")
        finally:
            c.x.xdotool("keyup", "Tab")
        self.keep(pixel, "%s-scoreboard-%s-%s" % (c.name, *digits))
        return digits

    def test_a_duel_and_a_capture(self):
        alpha, bravo = self.alpha, self.bravo
        for c in (alpha, bravo):
            c.start(self.port)
        slots = {alpha.name: self.join(alpha, 0), bravo.name: self.join(bravo, 1)}
        for c in (alpha, bravo):
            c.wait_pixels(HEALTH, white, 150, "the white health number")

        # Alpha looks along +x as spawned, bravo along -x: the operator puts them 4 cells apart
        # at the same height, each one's crosshair on the other's face.
        self.console("move %d 200.5 256.5 %.1f" % (slots["alpha"], EYE))
        self.console("move %d 204.5 256.5 %.1f" % (slots["bravo"], EYE))
        for c in (alpha, bravo):
            self.wait_facing(c)
        self.keep(alpha.screen(), "1-alpha-aims")

        # The first head shot: 25 left, the red number, and the indicator for half a second
        # from the frame that shows the health.
        self.fire(alpha)
        first_shot = time.monotonic()
        def hurt():
            pixel = bravo.screen()
            return pixel if count(pixel, HEALTH, red, 2) > 25 else None
        pixel = xsession.wait_for(hurt, 20, "bravo's red health", step=0.01)
        end = time.monotonic() + 0.5
        indicated = None
        while True:
            indicated = pixel if count(pixel, INDICATOR, red, 2) > 40 else None
            if indicated or time.monotonic() > end:
                break
            pixel = bravo.screen()
        self.assertIsNotNone(indicated, "the hit indicator with the lower health")
        self.keep(indicated, "2-bravo-hit")
        after = bravo.screen()
        self.assertEqual(count(after, HEALTH, white), 0, "no white left of 100")
        self.assertGreater(count(after, HEALTH, red), 200, "25 in red")
        for c in (alpha, bravo):
            self.assertEqual(count(c.screen(), FEED, red), 0, c.name + ": nobody died of the first shot")

        # The second kills (25 left is less than even a torso hit): the kill feed's line in
        # both, red as each one's own; bravo back with full health no sooner than the 5 s after
        # its death.
        # The gun fires no sooner than its delay after the last round (the SMG's 0.1 s, a few
        # of the client's frames on top): a click before that is no shot.
        time.sleep(max(0.0, first_shot + SMG_DELAY + 0.25 - time.monotonic()))
        self.fire(alpha)
        shot = time.monotonic()
        self.server_lines.until(lambda l: '"bravo" killed by %d (type ' % slots["alpha"] in l)
        for c in (alpha, bravo):
            self.keep(c.wait_pixels(FEED, red, 20, "the kill feed's line"), "3-%s-kill" % c.name)
        self.keep(bravo.wait_pixels(HEALTH, white, 150, "the full health after the respawn"), "4-bravo-back")
        self.assertGreater(time.monotonic() - shot, 4.5, "the respawn waited for its delay")

        # Capture the flag: no score yet; the operator puts alpha on the enemy intel, then on
        # its own base.
        for c in (alpha, bravo):
            self.assertEqual(self.scores(c), ("0", "0"), c.name + ": no captures yet")
            self.assertEqual(count(c.screen(), (200, CHAT[1], CHAT[2], CHAT[3]), red), 0,
                             c.name + ": no chat line that long before the capture")
        self.console("move %d 432.5 256.5 %.1f" % (slots["alpha"], EYE))
        self.server_lines.until(lambda l: "player %d has the intel of team 1" % slots["alpha"] in l)
        for c in (alpha, bravo):
            c.lines.any(lambda l: "alpha has the Green Intel" in l)
        self.console("move %d 64.5 256.5 %.1f" % (slots["alpha"], EYE))
        self.server_lines.until(lambda l: "player %d captures for team 0: 1 to 0" % slots["alpha"] in l)
        for c in (alpha, bravo):
            c.lines.any(lambda l: "alpha has captured the Green Intel" in l)
            # The longest line of the chat so far, past 200 pixels, in red.
            self.keep(c.wait_pixels((200, CHAT[1], CHAT[2], CHAT[3]), red, 20, "the capture line in the chat"),
                      "5-%s-capture" % c.name)
        # Off the base, whose model would stand behind the score in the team's own colour.
        self.console("move %d 100.5 256.5 %.1f" % (slots["alpha"], EYE))
        for c in (alpha, bravo):
            self.assertEqual(self.scores(c), ("1", "0"), c.name + ": the first team's capture")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
