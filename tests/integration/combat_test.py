#!/usr/bin/env python3
# combat_test.py — a fight on delvora-server between two probes on a flat map: the hunter walks
# up to its prey by keys alone (the server moves it with the shared movement, the world updates
# show it coming), stops, and fires torso hits with its view on the prey. The prey hears each
# hit with the server's damage and the hunter's position, both hear the kill (weapon, by the
# hunter), and the prey comes back at its team's spawn after the respawn delay.
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
PROBE = os.path.join(BUILD, "delvora-probe")
failures = []
passes = []
started = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    (passes if cond else failures).append(what)


def flat_map(path):
    """512 x 512 columns solid from depth 40 down, one colour each (VXL spans)."""
    column = bytes([0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F])
    with open(path, "wb") as f:
        f.write(column * (512 * 512))


def probe(port, *args):
    proc = subprocess.Popen([PROBE, "--port", str(port), "--protocol", "3", "--timeout", "200", *args],
                            stdout=subprocess.PIPE, text=True)
    started.append(proc)
    return xsession.Lines(proc.stdout)


def fields(line):
    return dict(f.split("=", 1) for f in line.split()[1:] if "=" in f)


def main():
    tmp = tempfile.mkdtemp()
    try:
        run(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def run(tmp):
    flat = os.path.join(tmp, "flat.vxl")
    flat_map(flat)
    port = harness.free_udp_port()
    server = subprocess.Popen([SERVER, "--port", str(port), "--map", flat], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    started.append(server)
    log = xsession.Lines(server.stdout)
    log.until(lambda l: "listening" in l, timeout=30)

    prey = probe(port, "--join", "bravo", "--team", "1", "--hold", "200")
    prey_created = prey.until(lambda l: l.startswith("create_player ") and "name=bravo" in l)[-1]
    prey_id = fields(prey_created)["id"]
    hunter = probe(port, "--join", "alpha", "--team", "0", "--hunt", "bravo", "--hold", "200")
    hunter_created = hunter.until(lambda l: l.startswith("create_player ") and "name=alpha" in l)[-1]
    hunter_id = fields(hunter_created)["id"]
    start = fields(hunter_created)

    # The walk: the teams spawn some 130 to 400 blocks apart; sprinting covers ten a second.
    near = hunter.until(lambda l: l.startswith("hunt near"), timeout=90)[-1]
    check(float(fields(near)["distance"]) <= 6.0, "the hunter's keys took it to its prey: " + near)

    # First hit: the rifle's torso damage, from where the hunter stands.
    hp = prey.until(lambda l: l.startswith("set_hp "), timeout=30)[-1]
    got = fields(hp)
    check(got["hp"] == "51" and got["type"] == "1", "the prey hears the torso hit's damage as a hit: " + hp)
    check(abs(float(got["x"]) - float(start["x"])) > 100, "the hit comes from where the hunter walked to: " + hp)
    prey.until(lambda l: l.startswith("set_hp ") and "hp=2 " in l, timeout=30)

    kill = "kill_action victim=%s killer=%s type=0 respawn=5" % (prey_id, hunter_id)
    prey.until(lambda l: l == kill, timeout=30)
    hunter.until(lambda l: l == kill, timeout=30)
    check(True, "both hear the kill: " + kill)

    again = prey.until(lambda l: l.startswith("create_player ") and "name=bravo" in l, timeout=30)[-1]
    check(float(fields(again)["x"]) >= 320, "the prey respawns at its team's spawn: " + again)
    check(not any("corrected" in l for l in log.seen), "nobody's position was corrected")
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


try:
    main()
finally:
    for proc in started:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
