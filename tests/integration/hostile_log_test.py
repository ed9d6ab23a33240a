"""hostile_log_test.py — a hostile server cannot use the client's log against its user: it sends
a system line of terminal control sequences (clear the screen, retitle the window, ring the bell)
and 20,000 one-byte packets of an id the client has no handler for. The day's log file grows by
less than 1 MiB, holds no escape byte (the sequences show escaped, as \\x1B), and the place that
logs unknown packets writes no more than its 20 lines in 10 s."""

import datetime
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
JUNK = 20000


class HostileLogTest(unittest.TestCase):
    def setUp(self):
        self.peer = subprocess.Popen([PEER, "--map", MAP, "--wait", "1", "--seconds", "0", "--junk", str(JUNK),
                                      "--linger", "60"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.peer_lines = xsession.Lines(self.peer.stdout)
        listening = self.peer_lines.until(lambda l: l.startswith("listening"), timeout=20)[-1]
        self.port = int(listening.split("=")[1])
        self.x = xsession.XServer(800, 600)
        self.work = xsession.run_dir(BUILD)
        self.client = None

    def tearDown(self):
        for proc in (self.client, self.peer):
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
        self.x.close()
        xsession.cleanup(self.work)

    def log_path(self):
        return os.path.join(self.work, "logs", datetime.date.today().strftime("%m-%d-%Y") + ".log")

    def test_control_bytes_and_floods_stay_out_of_the_log(self):
        self.client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                       env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        lines = xsession.Lines(self.client.stdout)
        self.peer_lines.until(lambda l: l == "loaded", timeout=60)
        lines.until(lambda l: "map data was" in l, timeout=60)
        before = os.path.getsize(self.log_path())
        # The peer sends its junk, then "flood over", which the client logs once it has handled
        # everything before it.
        lines.until(lambda l: "flood over" in l, timeout=120)
        with open(self.log_path(), "rb") as f:
            log = f.read()
        grown = len(log) - before
        print("the log grew by %d bytes for %d unknown packets and the line" % (grown, JUNK))
        self.assertLess(grown, 1 << 20)
        self.assertNotIn(b"\x1b", log, "no escape byte reaches the log file")
        self.assertNotIn(b"\x07", log, "nor a bell")
        self.assertIn(b"\\x1B[2J", log, "the sequence shows escaped")
        self.assertLessEqual(log.count(b"Invalid packet id 250"), 20, "a place of the code writes 20 lines in 10 s")
        self.assertIsNone(self.client.poll(), "the client plays on")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
