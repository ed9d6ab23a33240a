#!/usr/bin/env python3
"""client_launch.py — launch to the first frame with the map: the real client under a private
Xvfb joins the project's server on loopback from its command line with an empty cache, and the
time runs from its start to the first frame that shows the team selection's prompts over the
downloaded map (the screen read in-process every 5 ms). Prints one line per run:
  run 0: 0.312 s
usage: bench/client_launch.py [BUILD_DIR] [--runs N] [--map island|town]"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

import harness  # noqa: E402
import xsession  # noqa: E402


def prompts_shown(pixel):
    return sum(1 for y in range(530, 565, 2) for x in range(0, 300, 2)
               if pixel(x, y)[0] > 200 and pixel(x, y)[1] < 60 and pixel(x, y)[2] < 60) > 20


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--map", default="island")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    port = harness.free_udp_port()
    server = subprocess.Popen([os.path.join(build, "delvora-server"), "--port", str(port), "--bind", "127.0.0.1",
                               "--map", os.path.join(build, "run", "maps", args.map + ".vxl")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    xsession.Lines(server.stdout).until(lambda l: "listening" in l, timeout=30)
    x = xsession.XServer(800, 600)
    try:
        for run in range(args.runs):
            work = xsession.run_dir(build)
            start = time.monotonic()
            client = subprocess.Popen([os.path.join(build, "delvora"), "-vxp://127.0.0.1:%d" % port], cwd=work,
                                      env=dict(x.env, ALSOFT_DRIVERS="null"),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                xsession.wait_for(lambda: prompts_shown(x.grab()), 60, "the map and the team prompts", step=0.005)
                print("run %d: %.3f s" % (run, time.monotonic() - start), flush=True)
            finally:
                client.kill()
                client.wait()
                xsession.cleanup(work)
    finally:
        server.kill()
        server.wait()
        x.close()


if __name__ == "__main__":
    main()
