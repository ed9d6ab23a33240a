#!/usr/bin/env python3
# master_test.py — delvora-master with real delvora-server processes on loopback: two servers
# announce themselves and are listed with their fields; an announcement for a port that does
# not answer HELLO, an oversized one and a malformed one are refused with the list unchanged;
# the version and news files are served; the published file follows the list; a server killed
# without a goodbye expires, one stopped asks for its removal; a flood from one address is held
# back with 429.
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

import harness

BUILD = harness.build_dir()
MASTER = os.path.join(BUILD, "delvora-master")
SERVER = os.path.join(BUILD, "delvora-server")
WAIT = 60  # seconds: a bound only a broken run reaches
failures = []
passes = []

# Straight to loopback: no proxy from the environment is asked.
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    (passes if cond else failures).append(what)


def request(port, path, body=None):
    """(status, body bytes) of a GET, or of a POST when body is given."""
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body,
                                 method="POST" if body is not None else "GET")
    if body is not None:
        req.add_header("Content-Type", "application/json")
    try:
        with opener.open(req, timeout=30) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def listed(port):
    status, body = request(port, "/serverlist.json")
    assert status == 200, status
    return json.loads(body)


def wait_until(done, timeout=WAIT):
    """Polls done until it gives a true value (returned), or None after timeout seconds. Five
    times a second: the master serves one address 10 reads a second."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = done()
        if value:
            return value
        time.sleep(0.2)
    return None


def start_master(work, *args):
    port = harness.free_tcp_port()
    log = open(os.path.join(work, f"master-{port}.log"), "w")
    proc = subprocess.Popen([MASTER, "--port", str(port), *args], stdout=log, stderr=subprocess.STDOUT)

    def up():
        if proc.poll() is not None:
            raise SystemExit("the master ended at start-up")
        try:
            return request(port, "/serverlist.json")[0] == 200
        except OSError:
            return False
    if not wait_until(up):
        raise SystemExit("the master did not come up")
    return proc, port, log.name


def start_server(work, master_port, *args):
    port = harness.free_udp_port()
    log = os.path.join(work, f"server-{port}.log")
    with open(log, "w") as out:
        proc = subprocess.Popen([SERVER, "--port", str(port), "--master", f"http://127.0.0.1:{master_port}",
                                 "--announce-interval", "1", *args],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=out)
    if not harness.wait_for_hello(proc, port):
        raise SystemExit("server did not come up: " + (read(log) or ""))
    return proc, port, log


def stop(proc, sig=signal.SIGTERM):
    if proc.poll() is None:
        proc.send_signal(sig)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def by_identifier(entries):
    return {e["identifier"]: e for e in entries}


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def main():
    work = tempfile.mkdtemp(prefix="master_")
    content = os.path.join(work, "content")
    publish = os.path.join(work, "publish")
    os.makedirs(content)
    os.makedirs(publish)
    with open(os.path.join(content, "version"), "w") as f:
        f.write("v0.1.5")
    procs = []
    try:
        # Two servers announcing each second and the test's own posts, all from 127.0.0.1: more
        # than the default budget of one address allows.
        master, mport, mlog = start_master(work, "--expiry", "5", "--hello-timeout", "5", "--rate", "6000",
                                           "--burst", "100", "--content", content, "--publish", publish)
        procs.append(master)
        one, port_one, log_one = start_server(work, mport, "--name", "First server", "--country", "de",
                                              "--max-players", "12")
        two, port_two, _ = start_server(work, mport, "--name", "Second server", "--mode", "tc", "--bots", "2")
        procs += [one, two]
        id_one, id_two = f"vxp://127.0.0.1:{port_one}", f"vxp://127.0.0.1:{port_two}"

        entries = wait_until(lambda: (lambda e: e if id_one in e and id_two in e else None)(
            by_identifier(listed(mport))))
        check(entries is not None, "both servers announce themselves and are listed")
        entries = entries or {}
        first, second = entries.get(id_one, {}), entries.get(id_two, {})
        check(first.get("name") == "First server" and first.get("map") == "island" and
              first.get("game_mode") == "ctf" and first.get("country") == "DE" and
              first.get("players_max") == 12 and first.get("players_current") == 0,
              f"the first server's fields: {first}")
        check(second.get("name") == "Second server" and second.get("game_mode") == "tc" and
              second.get("players_current") == 2 and second.get("players_max") == 32 and
              second.get("country") == "",
              f"the second server's fields, its bots counted: {second}")
        published = wait_until(lambda: read(os.path.join(publish, "serverlist.json")) ==
                               request(mport, "/serverlist.json")[1].decode())
        check(published, "the published file is the list served")

        before = sorted(listed(mport), key=lambda e: e["identifier"])
        silent = harness.free_udp_port()
        status, _ = request(mport, "/announce", json.dumps({"name": "Nobody", "port": silent}).encode())
        check(status == 403, f"an announcement for a port where nothing answers HELLO is refused ({status})")
        status, _ = request(mport, "/announce", b'{"name": "Big", "port": 1, "pad": "' + b"x" * 4096 + b'"}')
        check(status == 413, f"an oversized announcement is refused ({status})")
        status, _ = request(mport, "/announce", b'{"name": "Broken", "port": ')
        check(status == 400, f"a malformed announcement is refused ({status})")
        after = sorted(listed(mport), key=lambda e: e["identifier"])
        check(after == before, "the refused announcements leave the list as it was")

        status, body = request(mport, "/qz/version/")
        check(status == 200 and body == b"v0.1.5", "the version file is served")
        status, _ = request(mport, "/qz/news/")
        check(status == 404, "news without a news.json file are 404")
        with open(os.path.join(content, "news.json"), "w") as f:
            f.write('[{"caption": "Tonight", "url": "vxp://127.0.0.1:32887"}]')
        status, body = request(mport, "/qz/news/")
        check(status == 200 and json.loads(body)[0]["caption"] == "Tonight", "the news file is served")

        # Killed, the second server cannot say goodbye: it is dropped once it misses its announcements.
        two.send_signal(signal.SIGKILL)
        two.wait()
        gone = wait_until(lambda: id_two not in by_identifier(listed(mport)))
        check(gone is not None, "a server killed without a goodbye expires")
        check(id_one in by_identifier(listed(mport)), "the server still announcing stays listed")
        check("too many requests" not in read(mlog), "the servers' announcements stayed within the budget")
        check(wait_until(lambda: "expired" in read(mlog)) is not None, "the expiry is logged")

        # Stopped, the first asks for its removal.
        stop(one)
        check(one.returncode == 0, "the first server ends cleanly")
        check(id_one not in by_identifier(listed(mport)), "a stopped server is removed at once")
        check("at its server's request" in read(mlog), "the removal is logged")
        check("announced to" in read(log_one) and "removed from" in read(log_one),
              "the server logs its announcement and its removal")
        check(wait_until(lambda: read(os.path.join(publish, "serverlist.json")) == "[]") is not None,
              "the published file follows the list to empty")

        # A flood from one address: once its burst is spent, requests are refused with 429.
        flood, fport, flog = start_master(work, "--burst", "5", "--rate", "6")
        procs.append(flood)
        statuses = [request(fport, "/announce", b"{}")[0] for _ in range(30)]
        check(statuses[:5] == [400] * 5 and statuses.count(429) >= 20,
              f"a flood from one address is held back (statuses {statuses})")
        check("too many requests" in read(flog), "the refusals of the flood are logged")
        check(listed(fport) == [], "the flood lists nothing")
        for m in (master, flood):
            stop(m)
        check(master.returncode == 0 and flood.returncode == 0, "the masters end cleanly on SIGTERM")
    finally:
        for p in procs:
            stop(p)
        shutil.rmtree(work, ignore_errors=True)

    print(f"{len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    raise SystemExit(main())
