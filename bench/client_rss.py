#!/usr/bin/env python3
"""client_rss.py — the real client's resident memory under a private Xvfb: on the server browser
with no map, then in a game on the project's server (loopback) once the map is in and every
chunk is meshed, as a ratio of the first. Prints one line per map:
  map island: browser 97.1 MB, loaded 123.4 MB, loaded/browser 1.27
usage: bench/client_rss.py [BUILD_DIR] [--runs N] [--maps island,town]"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

import harness  # noqa: E402
import xsession  # noqa: E402


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError("no VmRSS for %d" % pid)


def settled_rss(pid, window=1.5, tolerance=0.5, timeout=60.0):
    """The RSS once it has stayed within tolerance MB over window seconds."""
    end = time.time() + timeout
    samples = []
    while time.time() < end:
        samples.append((time.time(), rss_mb(pid)))
        recent = [mb for t, mb in samples if t >= samples[-1][0] - window]
        if samples[-1][0] - samples[0][0] >= window and max(recent) - min(recent) <= tolerance:
            return samples[-1][1]
        time.sleep(0.1)
    return samples[-1][1]


def stop(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    if proc.stdout:
        proc.stdout.close()


def run_client(x, work, build, args):
    return subprocess.Popen([os.path.join(build, "delvora")] + args, cwd=work,
                            env=dict(x.env, ALSOFT_DRIVERS="null"),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def measure(build, map_name):
    x = xsession.XServer(800, 600)
    work = xsession.run_dir(build)
    procs = []
    try:
        client = run_client(x, work, build, [])
        procs.append(client)
        lines = xsession.Lines(client.stdout)
        x.find_window("Delvora")
        lines.any(lambda l: "cores enabled" in l, timeout=60)
        browser = settled_rss(client.pid)
        stop(client)

        port = harness.free_udp_port()
        server = subprocess.Popen([os.path.join(build, "delvora-server"), "--port", str(port), "--bind", "127.0.0.1",
                                   "--map", os.path.join(build, "run", "maps", map_name + ".vxl")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        procs.append(server)
        xsession.Lines(server.stdout).until(lambda l: "listening" in l, timeout=20)
        client = run_client(x, work, build, ["-vxp://127.0.0.1:%d" % port])
        procs.append(client)
        lines = xsession.Lines(client.stdout)
        x.find_window("Delvora")
        lines.any(lambda l: "map data was" in l, timeout=90)
        xsession.wait_team_prompts(x.env)
        lines.any(lambda l: "idle after a burst" in l, timeout=60)
        loaded = settled_rss(client.pid, window=3.0)
        return browser, loaded
    finally:
        for p in procs:
            stop(p)
        x.close()
        xsession.cleanup(work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--maps", default="island,town")
    a = parser.parse_args()
    build = os.path.abspath(a.build)
    for map_name in a.maps.split(","):
        for _ in range(a.runs):
            browser, loaded = measure(build, map_name)
            print("map %s: browser %.1f MB, loaded %.1f MB, loaded/browser %.2f" %
                  (map_name, browser, loaded, loaded / browser), flush=True)


if __name__ == "__main__":
    main()
