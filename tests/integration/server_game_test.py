#!/usr/bin/env python3
# server_game_test.py — a game on delvora-server played by probes: two players join and see
# each other's creation and the world updates, bots walk, a player's edits are applied and
# broadcast, chat is relayed by team, and the operator console says, edits (the map a newcomer
# is sent holds the edit), lists, sets a player's health, kicks with a reason, changes the map
# and quits.
import os
import subprocess
import sys
import tempfile

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
PROBE = os.path.join(BUILD, "delvora-probe")
TOWN = os.path.join(BUILD, "run", "maps", "town.vxl")
failures = []
passes = []
started = []  # every process of the test, ended at its end whatever happened


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    (passes if cond else failures).append(what)


def probe(port, *args):
    """A probe whose lines the test waits on; it runs until the test or the server ends it."""
    proc = subprocess.Popen([PROBE, "--port", str(port), "--protocol", "4", "--timeout", "120", *args],
                            stdout=subprocess.PIPE, text=True)
    started.append(proc)
    return proc, xsession.Lines(proc.stdout)


def console(server, line):
    server.stdin.write(line + "\n")
    server.stdin.flush()


def positions(updates, pid):
    return [u[pid] for u in updates if pid in u]


def read(path):
    with open(path) as f:
        return f.read()


def main():
    tmp = tempfile.mkdtemp()
    out_path, err_path = os.path.join(tmp, "out.txt"), os.path.join(tmp, "err.txt")
    port = harness.free_udp_port()
    with open(out_path, "w") as out, open(err_path, "w") as err:
        server = subprocess.Popen([SERVER, "--port", str(port), "--protocol", "4", "--bots", "2"],
                                  stdin=subprocess.PIPE, stdout=out, stderr=err, text=True)
    started.append(server)
    if not harness.wait_for_hello(server, port):
        raise SystemExit("server did not come up:\n" + read(err_path))

    # Slots 0 and 1 are the bots, Ann takes 2, Bob 3. Ann acts once Bob exists; both stay until
    # the test has seen what it waits for.
    ann, ann_lines = probe(port, "--join", "Ann", "--team", "0", "--edit", "1", "--chat", "hello all",
                           "--team-chat", "blue only", "--act-on", "Bob", "--hold", "600")
    ann_lines.until(lambda l: l.startswith("create_player ") and "name=Ann" in l)
    bob, bob_lines = probe(port, "--join", "Bob", "--team", "1", "--hold", "600")
    bob_lines.until(lambda l: l.startswith("create_player ") and "name=Bob" in l)
    # Ann's acts reach Bob: her global chat, and her block line once her block tool is ready
    # again after the rebuild.
    bob_lines.until(lambda l: l == "chat id=2 type=0 text=hello_all")
    bob_lines.any(lambda l: l.startswith("block_line id=2 "))
    ann_lines.until(lambda l: l == "chat id=2 type=1 text=blue_only")
    console(server, "say operator here")
    console(server, "block 0 256 256 10")
    console(server, "list")
    for lines in (ann_lines, bob_lines):
        lines.until(lambda l: l == "chat id=254 type=2 text=operator_here")
        lines.until(lambda l: l.startswith("block_action id=255 "))
    # The console works its lines in order: once the list is out, the edit is in the map.
    xsession.wait_for(lambda: "slots in use" in read(out_path), what="the console's list")
    newcomer = subprocess.Popen([PROBE, "--port", str(port), "--protocol", "4", "--timeout", "120",
                                 "--cell", "256,256,10"], stdout=subprocess.PIPE, text=True)
    started.append(newcomer)
    seen = harness.parse_probe(newcomer.communicate(timeout=150)[0])
    check(seen.get("cell", [{}])[0].get("solid") == "1", "a newcomer is sent the map with the operator's edit")
    # Health: from the player's own position by default, else from the source given; a health
    # of 0 and a slot without a player are refused with a line. Ann never moved: her position
    # is her spawn.
    console(server, "hp 2 40")
    console(server, "hp 2 0")
    console(server, "hp 9 50")
    console(server, "hp 2 55 10.5 20.25 30")
    ann_lines.count(lambda l: l.startswith("set_hp "), 2)
    xsession.wait_for(lambda: "no living player 9" in read(out_path), what="the console's answer to hp 9")
    # Ten world updates at least, to see them come ten times a second and a bot walk.
    bob_lines.count(lambda l: l.startswith("world_update "), 10)
    console(server, "kick 3 bye Bob")
    bob_lines.rest(timeout=150)  # the kick ends Bob's probe
    bob.wait(timeout=30)
    ann_lines.until(lambda l: l == "player_left id=3")
    console(server, "map " + os.path.join(tmp, "missing.vxl"))
    console(server, "map " + TOWN)
    ann_lines.count(lambda l: l.startswith("create_player ") and "name=Ann" in l, 2)
    ann.terminate()
    ann.wait(timeout=30)
    ann_lines.rest()
    a = harness.parse_probe(ann_lines.seen)
    b = harness.parse_probe(bob_lines.seen)
    console(server, "quit")
    try:
        rc = server.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        rc = None
    check(rc == 0, "quit at the console stops the server")
    listing = read(out_path)
    log = read(err_path)

    check(any(c.get("id") == "3" and c.get("name") == "Bob" for c in a.get("create_player", [])),
          "Ann sees Bob's creation")
    check({e.get("name") for e in b.get("existing_player", [])} >= {"Ann", "Bot0", "Bot1"},
          "Bob is sent the players already there, bots included")
    a_updates = a.get("world_update", [])
    b_updates = b.get("world_update", [])
    check(len(b_updates) >= 10 and all(u.get("layout") == "25" for u in b_updates),
          "world updates arrive ten times a second in the 25-byte layout of protocol 4")
    check(any("3" in u for u in a_updates) and any("2" in u for u in b_updates), "each player is in the other's updates")
    walk = positions(b_updates, "0")
    check(len(walk) >= 10 and walk[0] != walk[-1], "a bot moves between world updates")

    edits = [e for e in b.get("block_action", []) if e.get("id") == "2"]
    check([e.get("action") for e in edits] == ["1", "0"], "Ann's dig and rebuild reach Bob")
    check(any(l.get("id") == "2" and l.get("x1") != l.get("x2") for l in b.get("block_line", [])),
          "Ann's block line reaches Bob")
    check(any(e.get("id") == "2" for e in a.get("block_action", [])), "the builder hears its own edit back")

    def texts(p, pid, kind):
        return [c.get("text") for c in p.get("chat", []) if c.get("id") == pid and c.get("type") == kind]

    check("hello_all" in texts(b, "2", "0"), "global chat is relayed")
    check("blue_only" in texts(a, "2", "1") and "blue_only" not in texts(b, "2", "1"),
          "team chat reaches the team only")
    check("operator_here" in texts(a, "254", "2") and "operator_here" in texts(b, "254", "2"),
          "say reaches every player as a system line")
    op = {"id": "255", "action": "0", "x": "256", "y": "256", "z": "10"}
    check(op in a.get("block_action", []) and op in b.get("block_action", []), "the operator's edit is broadcast")
    check("Ann" in listing and "Bob" in listing and "bot" in listing, "list names the players and bots")
    check("missing.vxl\" not loaded; still serving \"island\"" in listing,
          "a map that cannot be read leaves the game on its map")

    ann_spawn = next(c for c in a.get("create_player", []) if c.get("name") == "Ann")
    check(a.get("set_hp", []) == [{"hp": "40", "type": "1", "x": ann_spawn["x"], "y": ann_spawn["y"]},
                                  {"hp": "55", "type": "1", "x": "10.50", "y": "20.25"}],
          "hp sends the player its health as a hit from its own position or the source given: %r"
          % a.get("set_hp"))
    check("set_hp" not in b, "only that player is told its health")
    check("usage: hp" in listing and "no living player 9" in listing,
          "hp refuses a health of 0 and a slot without a player with a line")
    check(texts(b, "255", "2") == ["bye_Bob"] and b.get("disconnected", [{}])[0].get("reason") == "10",
          "kick sends the reason, then disconnect code 10")
    check({"id": "3"} in a.get("player_left", []), "the others hear of the kick")
    starts = a.get("map_start", [])
    check(len(starts) == 2 and starts[1].get("name") == "town", "map starts a new map transfer: %r" % starts)
    check(len(a.get("state_data", [])) == 2 and
          sum(1 for c in a.get("create_player", []) if c.get("name") == "Ann") == 2,
          "the player loads the new map and joins again")
    check("kicked" in log, "the server logs the kick")
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


try:
    main()
finally:
    for proc in started:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
