# client_window_test.py — the client's window life: no display is fatal with status 1; on a
# display it opens its window, names the OpenGL driver, and ends with status 0 when the
# window is closed from outside.
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

build = os.path.abspath(sys.argv[1])
client = os.path.join(build, "delvora")
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def without_display():
    work = xsession.run_dir(build)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    out = subprocess.run([client], cwd=work, env=env, capture_output=True, text=True,
                         timeout=20, stdin=subprocess.DEVNULL)
    check(out.returncode == 1, f"no display: exit status 1 (got {out.returncode})")
    fatal = [l for l in out.stderr.splitlines() if "FATAL" in l and "GLFW3 init failed" in l]
    check(len(fatal) == 1, "no display: FATAL \"GLFW3 init failed\"")
    check("Vendor:" not in out.stderr, "no display: nothing after the failed start")
    xsession.cleanup(work)


def on_display(x):
    work = xsession.run_dir(build, ["multisamples = 4"])
    proc = subprocess.Popen([client], cwd=work, env=x.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = xsession.Lines(proc.stderr)
    try:
        # With multisamples set, "MSAAx%i on" follows the three driver lines.
        got = lines.until(lambda l: "MSAAx" in l or "Could not open window" in l, timeout=15)
        for name in ("Vendor", "Renderer", "Version"):
            texts = [l.split(f"{name}: ", 1)[1] for l in got if f" main:" in l and f"{name}: " in l]
            check(len(texts) == 1 and texts[0].strip() != "", f"logs \"{name}: %s\"")
        check(any(" main:" in l and "MSAAx4 on" in l for l in got), "logs \"MSAAx4 on\"")
        window = x.find_window("Delvora v0.1.5")
        geometry = x.xdotool("getwindowgeometry", window)
        check("Geometry: 800x600" in geometry, "window of xres x yres")
        check("Position: 560,240" in geometry, "window centred on the 1920 x 1080 screen")
        # Frames keep coming: the process is alive a moment later.
        try:
            proc.wait(timeout=1.0)
            check(False, "frame loop keeps running")
        except subprocess.TimeoutExpired:
            check(True, "frame loop keeps running")
        x.xdotool("windowclose", window)
        status = proc.wait(timeout=10)
        lines.rest()  # the process has ended; lines.seen holds all it wrote
        log = "\n".join(lines.seen)
        check(status == 0, f"window closed: exit status 0 (got {status})")
        if status != 0:
            print(log)
        check("Major error occured" not in log, "no X error on the way out")
    finally:
        if proc.poll() is None:
            proc.kill()
        xsession.cleanup(work)


without_display()
x = xsession.XServer()
try:
    on_display(x)
finally:
    x.close()

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
