"""map_view_test.py — the scoreboard and the maps of the real client in a game with bots on the
project's server: the minimap in the upper-right corner with the camera on it, Tab held shows
the board with both teams' scores and rows, M shows the full map and M again brings the
minimap back. Frames are read back from the X server."""

import os
import subprocess
import sys
import unittest

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
CLIENT = os.path.join(BUILD, "delvora")
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")
W, H = 800, 600

# The server's team colours (Blue, Green); the local row is yellow, the camera cyan.
BLUE = (0x28, 0x60, 0xE0)
GREEN = (0x38, 0xB0, 0x30)

# Screen boxes (x0, y0, x1, y1), rows from the top, of an 800 x 600 window (s = 1).
MINIMAP = (657, 15, 785, 143)         # the 128 px window inside its black frame at (656, 14)
BOARD = (0, 100, 640, 300)            # score texts (tops at 113), names, rows from 173 down
BLUE_HEAD = (60, 105, 300, 170)       # "Blue" and its score, on x = 200
GREEN_HEAD = (460, 105, 650, 170)     # "Green" and its score, on x = 600
BLUE_ROWS = (100, 173, 300, 245)      # rows of the first column: names end at 200
GREEN_ROWS = (500, 173, 700, 245)
FULL_MAP = (150, 50, 650, 550)        # inside the 512 px map at (143.5, 43.5)


def near(colour, tolerance=14):
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def yellow(p):
    return p[0] > 220 and p[1] > 220 and p[2] < 70


def white(p):
    return p[0] > 235 and p[1] > 235 and p[2] > 235


def cyan(p):
    return p[0] < 60 and p[1] > 200 and p[2] > 200


def count(pixel, box, test, step=1):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step) if test(pixel(x, y)))


class MapViewTest(xsession.WindowTest):
    def setUp(self):
        super().setUp()
        self.server = subprocess.Popen([SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--map", MAP,
                                        "--bots", "2"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True)
        self.procs.append(self.server)
        self.server_lines = xsession.Lines(self.server.stdout)
        self.server_lines.until(lambda l: "listening" in l, timeout=20)

    def screen(self):
        return xsession.read_screen(self.x.env)[2]

    def wait_screen(self, predicate, what, timeout=30):
        def check():
            pixel = self.screen()
            return pixel if predicate(pixel) else None
        return xsession.wait_for(check, timeout, what)

    def test_scoreboard_full_map_and_minimap(self):
        client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                  env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(client)
        lines = xsession.Lines(client.stdout)
        window = self.x.find_window("Delvora")

        self.x.focus(window)
        lines.any(lambda l: "map data was" in l, timeout=60)
        for bot in ("Bot0 joined the Blue team", "Bot1 joined the Green team"):
            lines.any(lambda l, bot=bot: bot in l)
        xsession.wait_team_prompts(self.x.env)

        self.x.xdotool("key", "--window", window, "1")  # Blue
        self.x.xdotool("key", "--window", window, "1")  # rifle: the join request goes out
        self.server_lines.until(lambda l: "joined team 0" in l and "xtest" in l)
        self.wait_screen(lambda p: count(p, (560, 540, 760, 600), yellow) > 150, "the ammunition counter")

        # The minimap in the upper-right corner: the map's colours in a black frame, the camera
        # on it in cyan, and the square's name under it in the team's colour.
        # The minimap's texture fills as the chunks are meshed: a busy machine takes a while.
        def colours(p):
            return {p(x, y) for x in range(MINIMAP[0], MINIMAP[2], 4) for y in range(MINIMAP[1], MINIMAP[3], 4)}
        minimap = self.wait_screen(lambda p: count(p, MINIMAP, cyan) > 15 and len(colours(p)) > 20,
                                   "the camera and the map's columns on the minimap")
        for x, y in ((656, 80), (720, 14), (785, 80), (720, 143)):
            self.assertLess(sum(minimap(x, y)), 40, "the frame at %d,%d" % (x, y))
        self.assertGreater(count(minimap, (680, 144, 760, 166), near(BLUE)), 20, "the grid name in blue")
        self.assertEqual(count(minimap, (0, 0, 640, 600), cyan), 0, "no camera marker outside the minimap")

        # Tab held: the board over the world; released: gone.
        before = xsession.wait_screen_still(self.x.env, BOARD)
        self.x.xdotool("keydown", "--window", window, "Tab")
        try:
            def board_shown(p):
                return (count(p, BLUE_HEAD, near(BLUE)) > 150 and count(p, GREEN_HEAD, near(GREEN)) > 150 and
                        count(p, BLUE_ROWS, yellow) > 30)
            board = self.wait_screen(board_shown, "the scoreboard")
        finally:
            self.x.xdotool("keyup", "--window", window, "Tab")
        self.assertGreater(xsession.changed_share(before, board, BOARD, step=2), 0.01, "the board region changed")
        self.assertGreater(count(board, GREEN_ROWS, lambda p: white(p) or near((153, 153, 153), 10)(p)), 30,
                           "the bot's row in the second column")
        self.assertGreater(count(board, BLUE_ROWS, lambda p: white(p) or near((153, 153, 153), 10)(p)), 30,
                           "the other bot's row in the first column")
        self.wait_screen(lambda p: count(p, BLUE_HEAD, near(BLUE)) < 20 and count(p, BLUE_ROWS, yellow) < 5,
                         "the board to go with Tab released")

        # M: the full map in the middle, with the camera on it and the minimap gone.
        self.x.xdotool("key", "--window", window, "m")
        full = xsession.wait_screen_change(self.x.env, before, FULL_MAP, 0.5)
        full = self.wait_screen(lambda p: count(p, FULL_MAP, cyan) > 15, "the camera on the full map")
        self.assertGreater(xsession.changed_share(before, full, FULL_MAP), 0.5)
        self.assertEqual(count(full, (660, 15, 785, 143), cyan), 0, "no minimap beside the full map")
        self.assertGreater(count(full, (143, 30, 656, 43), white), 20, "the letters above the map")

        # M again: the minimap is back, the middle shows the world again.
        self.x.xdotool("key", "--window", window, "m")
        back = self.wait_screen(lambda p: count(p, MINIMAP, cyan) > 15 and count(p, FULL_MAP, cyan) == 0,
                                "the minimap again")
        self.assertGreater(xsession.changed_share(full, back, FULL_MAP), 0.5, "the full map is gone")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
