"""hud_test.py — the in-game screen as a player meets it, on the project's server: the team and
weapon prompts, the crosshair, health and ammunition, damage from the server turning the health
red with the hit indicator, a palette key sending the new colour, the exit prompt with the
pointer freed and captured again, leaving to the browser; and the loading screen of a slow map
transfer. Frames are read back from the X server."""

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
CLIENT = os.path.join(BUILD, "delvora")
PROBE = os.path.join(BUILD, "delvora-probe")
MAP = os.path.join(BUILD, "run", "maps", "island.vxl")
W, H = 800, 600


def count(pixel, box, test, step=1):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, step) for x in range(x0, x1, step) if test(pixel(x, y)))


def red(p):
    return p[0] > 200 and p[1] < 60 and p[2] < 60


def white(p):
    return p[0] > 235 and p[1] > 235 and p[2] > 235


def yellow(p):
    return p[0] > 220 and p[1] > 220 and p[2] < 70


# Screen boxes (x0, y0, x1, y1), rows from the top, of an 800 x 600 window at the screen's origin.
PROMPTS = (0, 530, W, 565)          # text tops at 61 px above the bottom, 18 px tall
CROSSHAIR = (392, 292, 408, 308)
HEALTH = (250, 540, 400, 600)       # "100" ends at the middle, its top 53 px above the bottom
AMMO = (560, 540, 760, 600)
EXIT = (150, 240, 650, 280)         # "EXIT GAME? Y/N" with its top at h/2 + 53
INDICATOR = (300, 200, 500, 400)


class HudTest(xsession.WindowTest):
    def start_server(self, *extra):
        server = subprocess.Popen([SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--map", MAP, *extra],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True)
        self.procs.append(server)
        self.server = server
        self.server_lines = xsession.Lines(server.stdout)
        self.server_lines.until(lambda l: "listening" in l, timeout=20)

    def start_client(self):
        client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                  env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(client)
        self.lines = xsession.Lines(client.stdout)
        self.window = self.x.find_window("Delvora")

        self.x.focus(self.window)

    def console(self, command):
        self.server.stdin.write(command + "\n")
        self.server.stdin.flush()

    def press(self, key):
        self.x.xdotool("key", "--window", self.window, key)

    def screen(self):
        return xsession.read_screen(self.x.env)[2]

    def wait_pixels(self, box, test, least, what, timeout=30):
        def enough():
            return count(self.screen(), box, test) >= least
        xsession.wait_for(enough, timeout, what)

    def pointer(self):
        out = self.x.xdotool("getmouselocation")
        return tuple(int(v) for v in re.findall(r"[xy]:(\d+)", out))

    def test_prompts_hud_damage_palette_exit_and_leaving(self):
        self.start_server()
        self.start_client()
        self.lines.any(lambda l: "map data was" in l, timeout=60)

        # Before joining: the team prompts left, middle and right in red.
        self.wait_pixels((0, 530, 300, 565), red, 80, "the first team's prompt")
        screen = self.screen()
        self.assertGreater(count(screen, (300, 530, 500, 565), red), 80, "the spectator prompt")
        self.assertGreater(count(screen, (500, 530, W, 565), red), 80, "the second team's prompt")
        self.assertEqual(count(screen, HEALTH, white), 0, "no health before joining")

        self.press("1")  # Blue: the weapon prompts
        self.press("1")  # rifle: the join request goes out
        joined = self.server_lines.until(lambda l: "joined team 0" in l and "xtest" in l)[-1]
        slot = int(re.search(r"player (\d+) ", joined).group(1))
        self.wait_pixels(AMMO, yellow, 150, "the yellow ammunition counter")
        screen = self.screen()
        self.assertGreater(count(screen, CROSSHAIR, white), 20, "the crosshair at the centre")
        self.assertGreater(count(screen, HEALTH, white), 150, "the white health number")
        self.assertEqual(count(screen, HEALTH, red), 0)
        self.assertEqual(count(screen, PROMPTS, red), 0, "the prompts are gone")

        # The pointer is captured: a move is taken back to the window's centre.
        xsession.wait_for(lambda: self.pointer() == (W // 2, H // 2), 10, "the pointer at the centre")

        # Damage from the server: red health, and for half a second the red indicator.
        self.console("hp %d 25" % slot)
        self.wait_pixels(HEALTH, red, 150, "the red health number")
        self.assertEqual(count(self.screen(), HEALTH, white), 0)
        seen = False
        for _ in range(10):  # each hit shows it anew for 0.5 s; a slow read can miss one
            self.console("hp %d 20" % slot)
            time.sleep(0.1)
            if count(self.screen(), INDICATOR, red, step=2) > 40:
                seen = True
                break
        self.assertTrue(seen, "the hit indicator after a hit")

        # A palette key with the block tool: a new colour, sent to the others.
        probe = subprocess.Popen([PROBE, "--port", str(self.port), "--join", "watcher", "--team", "1",
                                  "--hold", "40", "--timeout", "60"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(probe)
        probe_lines = xsession.Lines(probe.stdout)
        probe_lines.until(lambda l: l.startswith("create_player") and "name=watcher" in l, timeout=30)
        self.press("2")
        time.sleep(0.3)
        self.press("Up")
        got = probe_lines.until(lambda l: l.startswith("set_color id=%d " % slot))[-1]
        self.assertNotIn("rgb=111,111,111", got, "the colour moved off the grey it started at")

        # Esc: the question in red, the pointer free; N: captured again.
        self.press("Escape")
        self.wait_pixels(EXIT, red, 300, "EXIT GAME? Y/N")
        self.x.xdotool("mousemove", 10, 10)
        time.sleep(0.5)
        self.assertEqual(self.pointer(), (10, 10), "the pointer stays where it was moved")
        self.press("n")
        xsession.wait_for(lambda: self.pointer() == (W // 2, H // 2), 10, "the pointer captured again")
        # The pointer is taken in the frame's input phase; the frame without the question follows.
        xsession.wait_for(lambda: count(self.screen(), EXIT, red) == 0, 10, "the question to go")

        # Esc, Y: the game is left, the browser's title comes back.
        self.press("Escape")
        self.wait_pixels(EXIT, red, 300, "EXIT GAME? Y/N again")
        self.press("y")
        self.server_lines.until(lambda l: "disconnect" in l.lower())
        xsession.wait_for(lambda: self.x.xdotool("getwindowname", self.window).strip() == "Delvora v0.1.5",
                          10, "the browser's window title")
        self.x.xdotool("mousemove", 20, 20)
        time.sleep(0.5)
        self.assertEqual(self.pointer(), (20, 20), "the browser leaves the pointer free")

    def test_a_shot_leaves_a_tracer_and_a_thrown_grenade_flies(self):
        self.start_server()
        self.start_client()
        self.lines.any(lambda l: "map data was" in l, timeout=60)
        self.wait_pixels((0, 530, 300, 565), red, 80, "the team prompts")
        self.press("1")
        self.press("1")
        self.wait_pixels(AMMO, yellow, 150, "the ammunition counter")

        # Seen from behind, the rifle's tracer is its glowing tail ahead of the crosshair; shot
        # into the sky it meets nothing. F5 in the same burst of input as the trigger saves the
        # frame of the shot (or the next one), whatever the time a screen read would take.
        self.x.xdotool("mousemove_relative", "--", "0", "-250")
        centre = (300, 200, 500, 400)
        still = xsession.wait_screen_still(self.x.env, centre)

        def tracer(p):
            return p[0] > 150 and p[0] - p[2] > 100 and p[1] < p[0] - 40
        self.assertEqual(count(still, centre, tracer), 0, "nothing tracer-coloured before a shot")
        self.x.xdotool("mousedown", "1", "key", "F5")
        time.sleep(0.1)
        self.x.xdotool("mouseup", "1")
        self.lines.until(lambda l: "Saved screenshot as" in l)
        shots = os.path.join(self.work, "screenshots")
        _, _, rows = xsession.decode_png(os.path.join(shots, sorted(os.listdir(shots))[-1]))
        step = len(rows[0]) // W
        self.assertGreater(count(lambda x, y: rows[y][x * step:x * step + 3], centre, tracer), 0,
                           "the tracer in the frame of the shot")

        # The grenade: the frame after the throw differs from the one before it where the
        # grenade flies, in front of the player and away from the hand's model.
        self.press("4")
        time.sleep(1.0)  # the tool rises and the view settles
        flight = (250, 260, 460, 480)
        before = xsession.wait_screen_still(self.x.env, flight)
        self.x.xdotool("mousedown", 1)
        time.sleep(0.2)
        self.x.xdotool("mouseup", 1)
        time.sleep(0.4)
        after = self.screen()
        changed = sum(1 for y in range(flight[1], flight[3]) for x in range(flight[0], flight[2])
                      if max(abs(a - b) for a, b in zip(before(x, y), after(x, y))) > 40)
        self.assertGreater(changed, 8, "the grenade in flight")

    def test_loading_screen_of_a_slow_transfer(self):
        # The island's 289 KB at 48 KB/s: about six seconds of loading screen.
        self.start_server("--map-rate", "49152")
        self.start_client()
        bar = (180, 448, 620, 468)  # 440 wide, centred, its top at h/4, 20 tall
        self.wait_pixels(bar, yellow, 100, "the loading bar's filled part")
        first = count(self.screen(), bar, yellow)
        text = count(self.screen(), (200, 465, 600, 500), lambda p: all(abs(c - 69) <= 3 for c in p))
        self.assertGreater(text, 100, "Loading Map ...KB/...KB in grey")
        xsession.wait_for(lambda: count(self.screen(), bar, yellow) > first + 400, 20, "the bar to grow")
        self.lines.any(lambda l: "map data was" in l, timeout=30)
        self.wait_pixels((0, 530, 300, 565), red, 80, "the team prompts once the map is in")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
