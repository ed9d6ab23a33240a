#!/usr/bin/env python3
"""flood_latency.py — how current the client's frames stay under a flood of block edits: the real
client under a private Xvfb joins delvora-floodpeer, which sends 10,000 build/destroy edits a
second for 10 s and, every second, builds or takes down a red wall before the player's eyes;
the time runs from the peer's edit to the first screen read (every 2 ms, in-process) that shows
the change. Prints each run's changes and a summary against the half-second goal:
  run 0: 9 changes, 0.021-0.034 s (median 0.026 s), worst / 0.5 s = 0.068
usage: bench/flood_latency.py [BUILD_DIR] [--runs N] [--rate EDITS_A_SECOND]"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

import xsession  # noqa: E402

GOAL_SECONDS = 0.5


def one_run(build, x, rate, seconds):
    peer = subprocess.Popen([os.path.join(build, "delvora-floodpeer"), "--map",
                             os.path.join(build, "run", "maps", "island.vxl"), "--wait", "1",
                             "--seconds", str(seconds), "--rate", str(rate), "--marker", "1", "--linger", "5"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    peer_lines = xsession.Lines(peer.stdout)
    port = peer_lines.until(lambda l: l.startswith("listening"), timeout=20)[-1].split("=")[1]
    work = xsession.run_dir(build)
    client = subprocess.Popen([os.path.join(build, "delvora"), "-vxp://127.0.0.1:" + port], cwd=work,
                              env=dict(x.env, ALSOFT_DRIVERS="null"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    waits = []
    try:
        while True:
            line = peer_lines.until(lambda l: l.startswith(("marker", "flood done", "gone")), timeout=120)[-1]
            if not line.startswith("marker"):
                break
            at = float(line.split("at=")[1])
            shown = xsession.wall_shown if " on " in line else xsession.wall_gone
            xsession.wait_for(lambda: shown(x.grab()), 30, "the wall's change: " + line, step=0.002)
            waits.append(time.monotonic() - at)
    finally:
        for proc in (client, peer):
            proc.kill()
            proc.wait()
        xsession.cleanup(work)
    return waits


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--rate", type=int, default=10000)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    x = xsession.XServer(800, 600)
    try:
        for run in range(args.runs):
            waits = one_run(build, x, args.rate, args.seconds)
            print("run %d: %d changes, %.3f-%.3f s (median %.3f s), worst / %.1f s = %.3f" % (
                run, len(waits), min(waits), max(waits), statistics.median(waits), GOAL_SECONDS,
                max(waits) / GOAL_SECONDS), flush=True)
    finally:
        x.close()


if __name__ == "__main__":
    main()
