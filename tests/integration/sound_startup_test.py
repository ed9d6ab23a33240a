# sound_startup_test.py — the client without a sound device: one warning, then it runs and
# closes normally; with a device (OpenAL Soft's null driver) sound comes up without a word.
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

build = os.path.abspath(sys.argv[1])
client = os.path.join(build, "delvora")
failures = []
WARNING = "Could not open sound device!"


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(x, drivers):
    """Starts the client with the given OpenAL drivers, lets it run a second, closes its
    window; returns (exit status, every line it wrote)."""
    work = xsession.run_dir(build)
    env = dict(x.env, ALSOFT_DRIVERS=drivers)
    proc = subprocess.Popen([client], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = xsession.Lines(proc.stderr)
    try:
        lines.until(lambda l: "Version:" in l, timeout=15)
        window = x.find_window("Delvora")
        try:
            proc.wait(timeout=1.0)
            check(False, f"{drivers}: frame loop keeps running")
        except subprocess.TimeoutExpired:
            pass
        x.xdotool("windowclose", window)
        status = proc.wait(timeout=10)
        lines.rest()
        return status, lines.seen
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        xsession.cleanup(work)


x = xsession.XServer()
try:
    status, seen = run(x, "nosuchdriver")
    warnings = [l for l in seen if WARNING in l]
    check(len(warnings) == 1, f"no device: the warning exactly once (got {len(warnings)})")
    check(all("WARN" in l and " sound:" in l for l in warnings), "no device: at WARN from sound")
    check(not any("FATAL" in l for l in seen), "no device: nothing fatal")
    check(status == 0, f"no device: exit status 0 after the window closes (got {status})")

    status, seen = run(x, "null")
    check(not any(" sound:" in l for l in seen), "null driver: sound starts without a message")
    check(status == 0, f"null driver: exit status 0 (got {status})")
finally:
    x.close()

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
