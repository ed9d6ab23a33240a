"""soak.py — a long game: the server with 16 fighting bots and two real clients that join its
teams, for SOAK_SECONDS (default 600). Every 10 s the resident memory of all three is sampled
(printed as a table, with each one's growth over the second half of the run); at the end the
operator quits the server and both windows are closed, and all three must end cleanly — under
the sanitizer build that includes LeakSanitizer's check at exit. Not part of `make test`: run
it with `make soak` (it takes the ASan build)."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))
import harness  # noqa: E402
import xsession  # noqa: E402

BUILD = harness.build_dir()
SECONDS = int(os.environ.get("SOAK_SECONDS", "600"))
SAMPLE = 10.0


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    port = harness.free_udp_port()
    server = subprocess.Popen([os.path.join(BUILD, "delvora-server"), "--port", str(port), "--bind", "127.0.0.1",
                               "--map", os.path.join(BUILD, "run", "maps", "island.vxl"), "--bots", "16"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    server_lines = xsession.Lines(server.stdout)
    server_lines.until(lambda l: "listening" in l, timeout=60)
    clients = [xsession.Client(BUILD, "alpha"), xsession.Client(BUILD, "bravo")]
    failures = []
    try:
        for team, c in zip(("1", "2"), clients):
            c.start(port)
            c.lines.any(lambda l: "map data was" in l, timeout=120)
            xsession.wait_team_prompts(c.x.env, timeout=120)
            c.press(team)
            c.press("1")
        for c in clients:
            server_lines.any(lambda l: '"%s" joined team' % c.name in l, timeout=60)

        procs = [("server", server)] + [(c.name, c.proc) for c in clients]
        samples = []
        start = time.monotonic()
        print("%6s %10s %10s %10s  (resident KiB)" % ("s", *[n for n, _ in procs]))
        while time.monotonic() - start < SECONDS:
            time.sleep(SAMPLE)  # the sampling period of a run that is a length of time by design
            for name, p in procs:
                if p.poll() is not None:
                    raise AssertionError("%s ended during the run (code %s)" % (name, p.returncode))
            row = [rss_kib(p.pid) for _, p in procs]
            samples.append(row)
            print("%6d %10d %10d %10d" % (time.monotonic() - start, *row), flush=True)

        half = samples[len(samples) // 2]
        for i, (name, _) in enumerate(procs):
            growth = samples[-1][i] / max(1, half[i])
            print("%s: %d KiB at the middle, %d KiB at the end (%.2f x)" % (name, half[i], samples[-1][i], growth))

        server.stdin.write("quit\n")
        server.stdin.flush()
        code = server.wait(timeout=120)
        if code != 0:
            failures.append("the server ended with %d" % code)
        for c in clients:
            c.x.xdotool("windowclose", c.window())
            code = c.proc.wait(timeout=120)
            if code != 0:
                failures.append("%s ended with %d" % (c.name, code))
        for c in clients:
            c.lines.rest(timeout=30)
            leaks = [l for l in c.lines.seen if "LeakSanitizer" in l]
            if leaks:
                failures.append(c.name + ": " + leaks[0])
        server_lines.rest(timeout=30)
        kills = sum(1 for l in server_lines.seen if "killed by" in l)
        print("kills in the server's log: %d" % kills)
        leaks = [l for l in server_lines.seen if "LeakSanitizer" in l]
        if leaks:
            failures.append("server: " + leaks[0])
    finally:
        for c in clients:
            c.close()
        if server.poll() is None:
            server.kill()
            server.wait()
    for f in failures:
        print("FAIL " + f)
    print("soak: %s" % ("passed" if not failures else "FAILED"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
