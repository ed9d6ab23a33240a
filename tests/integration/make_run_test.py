"""make_run_test.py — the game as `make run` starts it (scripts/run-game: the master with the
generated news and version, a server with bots that announces itself, the client in the server
browser), on ports and in a run directory of the test's own: the browser lists the server with
its ping and shows the news tiles, a click on the row joins and the server logs the player;
closing the window stops the server and the master, which takes the server off its list first."""

import os
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

import harness
import xsession

BUILD = harness.build_dir()
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
W, H = 800, 600


class MakeRunTest(unittest.TestCase):
    def setUp(self):
        self.x = xsession.XServer(W, H)
        self.master_port = harness.free_tcp_port()
        self.port = harness.free_udp_port()  # off the LAN ports: the row can come from the master only
        self.work = xsession.run_dir(BUILD, ["show_news = 1"])
        config = os.path.join(self.work, "config.ini")
        with open(config, newline="") as f:
            text = f.read()
        host = "127.0.0.1:%d" % self.master_port
        text = text.replace("master_server = 127.0.0.1", "master_server = " + host)
        text = text.replace("service_host = 127.0.0.1", "service_host = " + host)
        # LAN discovery asks an address no test's server listens on: the rows are the master's.
        text = text.replace("lan_broadcast = 127.0.0.1", "lan_broadcast = 127.0.0.2")
        with open(config, "w", newline="") as f:
            f.write(text)
        env = dict(self.x.env, ALSOFT_DRIVERS="null", DELVORA_RUN_DIR=self.work,
                   DELVORA_MASTER_PORT=str(self.master_port), DELVORA_PORT=str(self.port),
                   DELVORA_SERVER_ARGS="--bots 2")
        self.game = subprocess.Popen(["sh", os.path.join(ROOT, "scripts", "run-game"), BUILD], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     start_new_session=True)
        self.lines = xsession.Lines(self.game.stdout)

    def tearDown(self):
        if self.game.poll() is None:
            os.killpg(self.game.pid, signal.SIGKILL)
            self.game.wait()
        self.x.close()
        xsession.cleanup(self.work)

    def log(self, name):
        with open(os.path.join(self.work, "logs", name)) as f:
            return f.read()

    def listed(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/serverlist.json" % self.master_port, timeout=5) as r:
            return r.read().decode()

    def click(self, x, y):
        # The kit takes a press and a release in one frame for no click: the pointer first, then
        # the button down, then up, each in frames of their own.
        self.x.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.1)
        self.x.xdotool("mousedown", 1)
        time.sleep(0.2)
        self.x.xdotool("mouseup", 1)

    def test_the_browser_lists_the_local_server_and_a_click_joins_it(self):
        window = self.x.find_window("Delvora", timeout=60)
        self.x.focus(window)
        self.assertIn("Delvora island", self.listed(), "the server announced itself before the client came")

        # One row, the server's, with a measured ping (green on loopback, yellow on a loaded
        # machine; red would be no answer); the news tiles in the upper part of the window.
        def one_row():
            rows = xsession.ping_rows(self.x.grab(), W, H)
            return rows if len(rows) == 1 and rows[0][1] in ("green", "yellow") else None
        rows = xsession.wait_for(one_row, 30, "the local server's row with its ping")
        tiles = self.x.grab()
        coloured = xsession.count(tiles, (20, 40, 780, 200), lambda p: max(p) - min(p) > 60, step=4)
        self.assertGreater(coloured, 200, "the news tiles' pictures")
        if os.environ.get("DELVORA_FRAMES"):
            xsession.save_png(tiles, W, H, os.path.join(os.environ["DELVORA_FRAMES"], "make-run-browser.png"))

        # A click on the row joins; with a team and a weapon chosen the server logs the player.
        self.click(W // 2, rows[0][0])
        xsession.wait_team_prompts(self.x.env)
        for key in ("1", "1"):
            self.x.xdotool("key", "--window", window, key)
        xsession.wait_for(lambda: '"xtest" joined team 0' in self.log("server.log"), 30, "the server's line of the player")

        # Closing the window ends the game; the script stops the server, which leaves the
        # master's list, and the master.
        self.x.xdotool("windowclose", window)
        self.assertEqual(self.game.wait(timeout=60), 0)
        self.assertIn("removed from", self.log("server.log"))
        self.assertIn("master server stopping", self.log("master.log"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
