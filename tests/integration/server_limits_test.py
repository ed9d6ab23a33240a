#!/usr/bin/env python3
# server_limits_test.py — delvora-server against clients that would hold its slots: more
# connections from one address than it allows (another loopback address still gets in), a
# client that never joins after the map start, and one that stops answering altogether.
import os
import subprocess
import sys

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


parse = harness.parse_probe


def start_server(*args):
    port = harness.free_udp_port()
    proc = subprocess.Popen([SERVER, "--port", str(port), *args], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if not harness.wait_for_hello(proc, port):
        raise SystemExit("server did not come up: " + (proc.stderr.read() if proc.poll() is not None else ""))
    return proc, port, xsession.Lines(proc.stderr)


def stop_server(proc, log):
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    log.rest()
    return "\n".join(log.seen)


def probe(port, *args):
    out = subprocess.run([PROBE, "--port", str(port), "--timeout", "60", *args], capture_output=True, text=True,
                         timeout=90)
    return parse(out.stdout)


def holder(port, *args):
    """A probe that takes the map and stays until it is ended; returns it and its lines once
    it has the state data."""
    proc = subprocess.Popen([PROBE, "--port", str(port), "--hold", "120", "--timeout", "150", *args],
                            stdout=subprocess.PIPE, text=True)
    lines = xsession.Lines(proc.stdout)
    lines.until(lambda l: l.startswith("state_data "), timeout=60)
    return proc, lines


def end(proc):
    proc.terminate()
    proc.wait(timeout=10)


def reason(got):
    return got.get("disconnected", [{}])[0].get("reason")


def per_address():
    # The default: four connections an address. The surplus is told "Connection limit" (2).
    proc, port, log = start_server("--load-deadline", "600")
    held = [holder(port) for _ in range(4)]
    # Forty from the one address in all: the thirty-six past the four are refused.
    refused = [probe(port) for _ in range(36)]
    check(all(reason(got) == "2" and "map_start" not in got for got in refused),
          "36 more connections from 127.0.0.1 (40 in all) are refused, reason 2")
    got = probe(port, "--from", "127.0.0.2")
    check("state_data" in got and "disconnected" not in got,
          "a new player from 127.0.0.2 still gets in and receives the map")
    end(held[0][0])
    held[0][1].rest()
    # Ended without a goodbye: the server hears of it by its silence.
    log.until(lambda l: "client 0 " in l and ("disconnected" in l or "silent for" in l))
    got = probe(port)
    check("state_data" in got and "disconnected" not in got, "once one of the four leaves, 127.0.0.1 gets in again")
    for p, lines in held[1:]:
        end(p)
        lines.rest()
    text = stop_server(proc, log)
    check("connections from that address already" in text, "the refusal is logged")


def load_deadline():
    proc, port, log = start_server("--load-deadline", "1")
    got = probe(port, "--hold", "30")
    check(reason(got) == "10", "a client that loaded but chose no team within four times the deadline is kicked")
    kick_lines = [c.get("text", "") for c in got.get("chat", []) if c.get("id") == "255"]
    check(any("in_time" in t for t in kick_lines), "and told why: %r" % kick_lines)
    got = probe(port, "--join", "Ann", "--hold", "2")
    check("done" in got and "disconnected" not in got, "a client that joins in time stays")
    text = stop_server(proc, log)
    check("kicked (No team chosen in time" in text, "the kick is logged")


def silence():
    # One connection an address: the frozen client's slot is what the next one needs.
    proc, port, log = start_server("--silence", "1", "--per-address", "1")
    frozen = subprocess.Popen([PROBE, "--port", str(port), "--stall", "6", "--timeout", "30"],
                              stdout=subprocess.PIPE, text=True)
    frozen_lines = xsession.Lines(frozen.stdout)
    frozen_lines.until(lambda l: l.startswith("map_start "))
    line = log.until(lambda l: "silent for" in l)[-1]
    check("client 0 silent for" in line and "its slot is freed" in line, "a silent client's slot is freed: " + line)
    got = probe(port)
    check("state_data" in got and "disconnected" not in got, "the next client from the address takes the slot")
    frozen.wait(timeout=60)
    frozen_lines.rest()
    stop_server(proc, log)


def main():
    per_address()
    load_deadline()
    silence()
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


main()
