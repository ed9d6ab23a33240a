#!/usr/bin/env python3
# server_test.py — delvora-server on a free loopback port: the ping and LAN datagrams, the map
# transfer as delvora-probe sees it, the protocol check, a client sending garbage, other modes,
# a map loaded from a file and a map transfer held to a byte rate.
import json
import os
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


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    (passes if cond else failures).append(what)


datagram = harness.datagram
free_port = harness.free_udp_port


def start_server(*args):
    port = free_port()
    proc = subprocess.Popen([SERVER, "--port", str(port), *args], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if harness.wait_for_hello(proc, port):
        return proc, port
    raise SystemExit("server did not come up: " + (proc.stderr.read() if proc.poll() is not None else ""))


def stop_server(proc):
    proc.terminate()
    try:
        return proc.communicate(timeout=5)[1]
    except subprocess.TimeoutExpired:
        proc.kill()
        return proc.communicate()[1]


def probe(port, *args, timeout=150):
    out = subprocess.run([PROBE, "--port", str(port), "--timeout", "120", *args], capture_output=True, text=True,
                         timeout=timeout)
    return parse(out.stdout)


parse = harness.parse_probe


def walk_vxl(data):
    """Counts the columns of VXL data by their spans; None when a span runs past the data."""
    p, columns = 0, 0
    while p + 4 <= len(data) and columns < 512 * 512:
        n, s, e = data[p], data[p + 1], data[p + 2]
        if n == 0:
            p += 4 * (e - s + 2)
            columns += 1
        else:
            p += 4 * n
        if p > len(data):
            return None
    return columns


def main():
    tmp = tempfile.mkdtemp()
    saved = os.path.join(tmp, "copy.vxl")

    proc, port = start_server()
    check(datagram(port, b"HELLO") == b"HI", "HELLO is answered HI")
    lan = datagram(port, b"HELLOLAN")
    info = json.loads(lan.decode()) if lan else {}
    check(info.get("game_mode") == "ctf" and info.get("map") == "island" and info.get("players_max") == 32
          and info.get("players_current") == 0 and isinstance(info.get("name"), str),
          "HELLOLAN is answered with the announcement: %r" % info)
    check(datagram(port, b"HELL", 0.3) is None, "other datagrams are not answered")

    got = probe(port, "--save", saved)
    start = got.get("map_start", [{}])[0]
    pieces = got.get("map_data", [{}])[0]
    size = int(start.get("size", "0"))
    check(start.get("name") == "island" and size > 0, "map start names the map and its size")
    check(int(pieces.get("bytes", -1)) == size and 0 < int(pieces.get("max", 0)) <= 8192
          and int(pieces.get("count", 0)) == (size + 8191) // 8192, "the map arrives in pieces of at most 8 KiB")
    check(got.get("map", [{}])[0].get("crc_ok") == "1", "the map data inflates to the announced CRC-32")
    check(got.get("map", [{}])[0].get("vxl_ok") == "1", "the inflated map reads with the client's map store")
    with open(saved, "rb") as f:
        check(walk_vxl(f.read()) == 512 * 512, "the inflated map holds 512 x 512 VXL columns")
    state = got.get("state_data", [{}])[0]
    check(state.get("mode") == "0" and state.get("team0") == "Blue" and state.get("team1") == "Green",
          "state data: capture the flag with two named teams")

    got = probe(port, "--cached", "1")
    check(got.get("map_data", [{}])[0].get("count") == "0" and "state_data" in got,
          "a client with the map cached gets no map data, then the state data")

    got = probe(port, "--protocol", "4")
    check(got.get("disconnected", [{}])[0].get("reason") == "3", "protocol 4 on a protocol 3 server: reason 3")

    # A well-behaved player stays while another sends garbage and is thrown out.
    # Ann holds past the garbage, then leaves by herself.
    stay = subprocess.Popen([PROBE, "--port", str(port), "--join", "Ann", "--hold", "2.5", "--timeout", "120"],
                            stdout=subprocess.PIPE, text=True)
    stay_lines = xsession.Lines(stay.stdout)
    stay_lines.until(lambda l: l.startswith("create_player ") and "name=Ann" in l)
    got = probe(port, "--garbage")
    check(got.get("disconnected", [{}])[0].get("reason") == "10", "a client sending garbage is kicked")
    stay.wait(timeout=150)
    stay_lines.rest()
    stayed = parse(stay_lines.seen)
    check("done" in stayed and "disconnected" not in stayed, "the other client goes on")
    check(any(c.get("name") == "Ann" for c in stayed.get("create_player", [])), "a join request creates the player")
    log = stop_server(proc)
    check("kicked" in log and "listening on 127.0.0.1" in log, "the server logs through the logger")

    # Territory control on protocol 4, serving the map saved above.
    proc, port = start_server("--mode", "tc", "--protocol", "4", "--map", saved)
    got = probe(port, "--protocol", "4")
    check(got.get("state_data", [{}])[0].get("mode") == "1" and got.get("territories", [{}])[0].get("count") == "7",
          "--mode tc sends territory control")
    check(got.get("map_start", [{}])[0].get("name") == "copy" and got.get("map_start", [{}])[0].get("crc")
          == start.get("crc"), "--map serves the file under its name with the same CRC-32")
    got = probe(port, "--protocol", "3")
    check(got.get("disconnected", [{}])[0].get("reason") == "3", "protocol 3 on a protocol 4 server: reason 3")
    stop_server(proc)

    # A byte rate that makes the island's transfer last about a second and a half: it cannot
    # arrive sooner than size / rate (0.1 s of margin for the clocks' rounding), in pieces of a
    # tenth of a second's worth, and it is the same stream.
    rate = max(1000, size * 2 // 3)
    proc, port = start_server("--map-rate", str(rate))
    got = probe(port)
    slow = got.get("map_data", [{}])[0]
    seconds = float(slow.get("seconds", "0"))
    check(seconds >= size / rate - 0.1, "--map-rate %d: %d bytes take %.2f s, at least %.2f s"
          % (rate, size, seconds, size / rate))
    check(int(slow.get("bytes", -1)) == size and 0 < int(slow.get("max", 0)) <= rate // 10
          and got.get("map", [{}])[0].get("crc_ok") == "1", "the paced map arrives whole in smaller pieces")
    stop_server(proc)

    # A map file that is no map is refused at start.
    bad = os.path.join(tmp, "bad.vxl")
    with open(saved, "rb") as f, open(bad, "wb") as g:
        g.write(f.read()[:5000])
    rc = subprocess.run([SERVER, "--port", str(free_port()), "--map", bad], capture_output=True,
                        timeout=10).returncode
    check(rc != 0, "a truncated map file stops the server")

    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


main()
