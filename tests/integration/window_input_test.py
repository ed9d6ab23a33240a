# window_input_test.py — real X events through the client's window and input path into a
# recording screen (the windowprobe tool): binding ids in list order, unbound keys, repeats,
# toggles and the chat input, the UI keys and the paste, mouse, wheel, typed text, resizing
# and fullscreen switching.
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

build = os.path.abspath(sys.argv[1])
probe = os.path.join(build, "delvora-windowprobe")
failures = []

ID = {"move_forward": 1, "sneak": 5, "crouch": 6, "sprint": 7, "chat_global": 23,
      "ui_enter": 30, "ui_backspace": 31, "view_map": 32, "ui_paste": 35, "fullscreen": 36,
      "ui_shift": 42, "tool_spade": 18, "select_1": 44}
UI_RETURN, UI_BACKSPACE, UI_SHIFT = 16, 8, 1


def check(ok, what, detail=None):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        if detail is not None:
            print("     got: " + repr(detail))
        failures.append(what)


def keys_of(lines):
    """The on_key lines as (id, action, ctrl, keycode, state) tuples."""
    out = []
    for l in lines:
        if l.startswith("key "):
            out.append(tuple(int(v) for v in l.split()[1:]))
    return out


x = xsession.XServer()
work = xsession.run_dir(build)
# stdin stays an open pipe that never delivers a character, as for a game started from a
# launcher: a window-system error must not wait for one.
proc = subprocess.Popen([probe], cwd=work, env=x.env, stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
out = xsession.Lines(proc.stdout)
err = xsession.Lines(proc.stderr)
try:
    start = out.until(lambda l: l == "ready", timeout=15)
    bindings = [tuple(int(v) for v in l.split()[1:]) for l in start if l.startswith("binding ")]
    bound = {key for _, key, _ in bindings}
    # A key nothing is bound to ends every step: its release marks that the step's events are in.
    marker_key, marker_name = next((k, n) for k, n in ((296, "F7"), (297, "F8"), (299, "F10"))
                                   if k not in bound)

    window = x.find_window("Delvora v0.1.5")
    x.xdotool("windowfocus", "--sync", window)
    x.xdotool("mousemove", "--window", window, 400, 300)

    def step(*args):
        """Runs xdotool with args, then the marker key; returns the probe lines in between."""
        if args:
            x.xdotool(*args)
        x.xdotool("key", marker_name)
        got = out.until(lambda l: l == f"key 0 1 0 {marker_key} -1")
        return [l for l in got if f" {marker_key} " not in l or not l.startswith("key 0 ")]

    step()  # the pointer move and anything else from start-up

    # Key 1 triggers every id bound to it, in binding-list order, press then release.
    ids_for_1 = [i for i, key, _ in bindings if key == 49]
    check(sorted(ids_for_1) == sorted([ID["tool_spade"], ID["select_1"]]),
          "binding list binds 1 to tool_spade and select_1", ids_for_1)
    got = keys_of(step("key", "1"))
    want = [(i, 0, 0, 49, 1) for i in ids_for_1] + [(i, 1, 0, 49, 0) for i in ids_for_1]
    check(got == want, "key 1: every id in binding-list order, state set then cleared", got)

    # An unbound key reaches the screen as id 0 with its key code.
    lines = step("key", "k")
    got = keys_of(lines)
    check(got == [(0, 0, 0, 75, -1), (0, 1, 0, 75, -1)], "unbound K: id 0 and key code 75", got)
    scancodes = [l for l in lines if l.startswith("scancode 75 ")]
    check(len(scancodes) == 1 and int(scancodes[0].split()[2]) > 0, "K has a scancode", lines)

    # A run-time window-system error: logged at FATAL, and the program goes on.
    if 284 not in bound:
        lines = step("key", "Pause")
        check("scancode 284 " in " ".join(lines), "Pause reached the probe", lines)
        try:
            fatal = err.until(lambda l: "Major error occured: [" in l, timeout=5)[-1]
            check("FATAL" in fatal and " main:" in fatal and "Invalid key -2" in fatal,
                  "the error is logged: FATAL \"Major error occured: [%i] %s\" from main", fatal)
        except AssertionError as e:
            check(False, "the error is logged", str(e))
        lines = step("key", "k")
        check((0, 0, 0, 75, -1) in keys_of(lines), "events go on after the error with stdin open", lines)

    # Holding W: press, server repeats as action 2 with the state still 1, then release. W is
    # held until the first repeat is in.
    fwd = ID["move_forward"]
    x.xdotool("keydown", "w")
    held = out.until(lambda l: l == f"key {fwd} 2 0 87 1")
    got = keys_of(held + step("keyup", "w"))
    repeats = got[1:-1]
    check(len(got) >= 3 and got[0] == (fwd, 0, 0, 87, 1) and got[-1] == (fwd, 1, 0, 87, 0)
          and repeats and all(r == (fwd, 2, 0, 87, 1) for r in repeats),
          "held W: press, repeats (action 2, state 1), release", got)

    # M toggles the map once per press; releases leave it.
    vm = ID["view_map"]
    got = keys_of(step("key", "m", "key", "m"))
    check(got == [(vm, 0, 0, 77, 1), (vm, 1, 0, 77, 1), (vm, 0, 0, 77, 0), (vm, 1, 0, 77, 0)],
          "M flips view_map once per press", got)

    # With the chat input open, M is typed and the map stays as it was.
    step("key", "m")  # map on
    lines = step("key", "t")
    check("chat open" in lines, "T opens the (probe's) chat input", lines)
    lines = step("type", "--delay", "30", "mm")
    got = keys_of(lines)
    check([k for k in got if k[0] == vm] == [(vm, 0, 0, 77, 1), (vm, 1, 0, 77, 1)] * 2,
          "chat open: M presses leave view_map on", got)
    lines = step("key", "Return")
    check("chat text mm" in lines, "typed characters reach the chat input", lines)
    got = keys_of(step("key", "m"))
    check(got[0] == (vm, 0, 0, 77, 0), "chat closed: M flips again", got)

    # The text-editing ids reach the UI context as its keys.
    lines = step("key", "Return", "key", "BackSpace", "key", "shift")
    want = [f"ui keydown {UI_RETURN}", f"ui keyup {UI_RETURN}", f"ui keydown {UI_BACKSPACE}",
            f"ui keyup {UI_BACKSPACE}", f"ui keydown {UI_SHIFT}", f"ui keyup {UI_SHIFT}"]
    check([l for l in lines if l.startswith("ui key")] == want, "Enter, Backspace, Shift as UI keys",
          lines)
    got = keys_of(lines)
    check((ID["sprint"], 0, 0, 340, 1) in got and (ID["ui_shift"], 0, 0, 340, 1) in got,
          "left shift is both sprint and ui_shift", got)

    # Ctrl+V pastes the clipboard into the UI text; V alone does not.
    lines = step("key", "ctrl+v")
    check("ui text pasted text" in lines, "Ctrl+V pastes the clipboard", lines)
    got = keys_of(lines)
    check((ID["ui_paste"], 0, 2, 86, 1) in got and (ID["sneak"], 0, 2, 86, 1) in got,
          "Ctrl+V: ids carry ctrl = 2", got)
    lines = step("key", "v")
    check("ui text pasted text" not in lines and "ui text v" in lines, "V alone types v", lines)

    # Typed text: each character's low byte, shifted ones included.
    lines = step("type", "--delay", "30", "Hi!")
    check([l for l in lines if l.startswith("ui text")] == ["ui text H", "ui text i", "ui text !"],
          "typed text reaches the UI context", lines)

    # Mouse: motion, the three buttons with their program numbers and UI bits, the wheel.
    lines = step("mousemove", "--window", window, 100, 120)
    check("move 100 120" in lines and "ui move 100 120" in lines, "mouse motion", lines)
    # Mouse look takes the pointer's movement; a change of the pointer's mode takes the position
    # reported after it as the reference, so the jump of the change turns nothing and the next
    # move turns by its own size.
    lines = step("mousemove", "--window", window, 103, 122)
    check("look 3 2" in lines, "a move of (3, 2) turns the view by (3, 2)", lines)
    if 260 not in bound:
        lines = step("key", "Insert")
        check("mode 1" in lines and "mode 0" in lines, "Insert captures and frees the pointer", lines)
        lines = step("mousemove", "--window", window, 105, 122)
        check("look 2 0" in lines, "the first move after a mode change turns by its own size", lines)
        lines = step("mousemove", "--window", window, 107, 122)
        check("look 2 0" in lines, "the next move turns by its own size", lines)
    lines = step("mousemove", "--window", window, 100, 120)
    check("move 100 120" in lines, "back at (100, 120)", lines)
    lines = step("click", 1, "click", 2, "click", 3)
    want = ["click 100 120 0 0 0", "ui down 100 120 1", "click 100 120 0 1 0", "ui up 100 120 1",
            "click 100 120 1 0 0", "ui down 100 120 4", "click 100 120 1 1 0", "ui up 100 120 4",
            "click 100 120 2 0 0", "ui down 100 120 2", "click 100 120 2 1 0", "ui up 100 120 2"]
    check([l for l in lines if l.startswith(("click", "ui down", "ui up"))] == want,
          "left, middle, right: buttons 0, 1, 2 and UI bits 1, 4, 2", lines)
    # A click is where the pointer was at that click, even when the pointer moved on before the
    # frame handed the events on (Home holds the probe's next poll back, so they come in one frame).
    if 268 not in bound:
        lines = step("key", "Home", "click", 1, "mousemove", "--window", window, 300, 310)
        got = [l for l in lines if l.startswith(("click", "move"))]
        check(got == ["click 100 120 0 0 0", "click 100 120 0 1 0", "move 300 310"],
              "events keep their order and a click its own position", lines)
        step("mousemove", "--window", window, 100, 120)
    lines = step("keydown", "ctrl", "click", 1, "keyup", "ctrl")
    check("click 100 120 0 0 2" in lines, "a click with Ctrl held carries ctrl = 2", lines)
    lines = step("click", 4, "click", 5, "click", 6, "click", 7)
    want = ["scroll 1", "ui scroll 0 -50", "scroll -1", "ui scroll 0 50",
            "scroll 0", "ui scroll -50 0", "scroll 0", "ui scroll 50 0"]
    check([l for l in lines if "scroll" in l] == want, "wheel up, down, left, right", lines)

    def size_reaches(lines, want):
        """The size line may come with the step's events or a little after them."""
        if want in lines:
            return True
        try:
            out.until(lambda l: l == want, timeout=5)
            return True
        except AssertionError:
            return False

    # The gamepad path, fed by the probe on F10: d-pad up is tool_spade (key code 0), the left
    # stick forward, the right stick moves a pointer of its own, A clicks at the real cursor.
    if 299 not in bound and 299 != marker_key:
        lines = step("key", "F10")
        want = ["key 18 0 0 0 1", "move 15 7", "ui move 15 7", "click 100 120 0 0 0",
                "ui down 100 120 1", "pad 1 1",
                "key 18 1 0 0 0", "move 15 7", "ui move 15 7", "click 100 120 0 1 0",
                "ui up 100 120 1", "pad 0 0"]
        got = [l for l in lines if not l.startswith(("key 0 ", "scancode", "look"))]
        check(got == want, "gamepad: binding, sticks, pointer and A as the left button", lines)

    # Resizing updates xres and yres at once.
    lines = step("windowsize", "--sync", window, 1024, 700)
    check(size_reaches(lines, "size 1024 700 0"), "resize to 1024 x 700 sets xres and yres", lines)

    # F11: the whole screen, then back to an 800 x 600 window centred, whatever xres was.
    lines = step("key", "F11")
    check(size_reaches(lines, "size 1920 1080 1"), "F11 goes fullscreen at the monitor's mode", lines)
    lines = step("key", "F11")
    check(size_reaches(lines, "size 800 600 0"), "F11 again: back to an 800 x 600 window", lines)
    geometry = x.xdotool("getwindowgeometry", window)
    check("Position: 560,240" in geometry and "Geometry: 800x600" in geometry,
          "the window is centred on the screen", geometry)

    x.xdotool("windowclose", window)
    status = proc.wait(timeout=10)
    check(status == 0, f"probe ends with status 0 when its window is closed (got {status})")

    # Started fullscreen (windowed = 0) on a screen without an 800 x 600 mode: xres and yres
    # are the size the window really got.
    xsession.cleanup(work)
    work = xsession.run_dir(build, ["windowed = 0"])
    proc = subprocess.Popen([probe], cwd=work, env=x.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = xsession.Lines(proc.stdout)
    lines = out.until(lambda l: l == "ready", timeout=15)
    sizes = [l for l in lines if l.startswith("size ")]
    check(sizes == ["size 1920 1080 1"], "fullscreen start: xres x yres is the monitor's mode", sizes)
    x.xdotool("windowclose", x.find_window("Delvora v0.1.5"))
    check(proc.wait(timeout=10) == 0, "fullscreen probe ends with status 0")
except AssertionError as e:
    check(False, str(e))
    try:
        err.until(lambda l: False, timeout=0.5)
    except AssertionError:
        pass
    print("probe stderr:\n  " + "\n  ".join(err.seen[-10:]))
finally:
    if proc.poll() is None:
        proc.kill()
    x.close()
    xsession.cleanup(work)

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
