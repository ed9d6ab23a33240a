"""harness.py — helpers for the whole-program tests that need no X server of their own: the
build folder, a working directory, the client run to its end, free loopback ports, the
server's ping answer, the probe's lines and a flat map."""

import os
import socket
import subprocess
import sys
import time

import xsession


def build_dir():
    return os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")


def make_workdir(build, config=True):
    """A fresh working directory with the generated assets and, unless config is False, the
    tests' config.ini with loopback network hosts."""
    work = xsession.run_dir(build)
    if not config:
        os.remove(os.path.join(work, "config.ini"))
    return work


def remove_workdir(work):
    xsession.cleanup(work)


def run_client(build, args, cwd, timeout=30, env=None):
    """Runs the client to its end; returns (exit status, combined output)."""
    full_env = dict(os.environ, ALSOFT_DRIVERS="null")
    if env:
        full_env.update(env)
    proc = subprocess.run([os.path.join(build, "delvora")] + list(args), cwd=cwd, env=full_env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


LAN_PORTS = range(32882, 32892)  # where the client's LAN discovery asks (net/ping.h)


def free_udp_port():
    """A free loopback UDP port off the LAN discovery ports: a server there would show in the
    server list of every other test's client."""
    while True:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port not in LAN_PORTS:
            return port


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def datagram(port, payload, timeout=5.0):
    """Sends payload to the loopback port; the answer, or None after timeout seconds."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(timeout)
        s.sendto(payload, ("127.0.0.1", port))
        try:
            return s.recv(512)
        except socket.timeout:
            return None


def wait_for_hello(proc, port, timeout=60):
    """Waits until the server process proc answers "HELLO" on port; False if it ends first or
    stays silent for timeout seconds (a bound only a broken run reaches)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end and proc.poll() is None:
        if datagram(port, b"HELLO", 0.2) == b"HI":
            return True
    return False


def parse_probe(lines):
    """The probe's lines (a text or a list) by their first word, each as a dict of its fields."""
    if isinstance(lines, str):
        lines = lines.splitlines()
    out = {}
    for line in lines:
        head, _, rest = line.partition(" ")
        fields = dict(f.split("=", 1) for f in rest.split() if "=" in f)
        out.setdefault(head, []).append(fields)
    return out


FLAT_TOP = 40  # the depth of the flat map's top cell


def write_flat_map(path):
    """A 512 x 512 VXL map of one green cell type: every column solid from depth FLAT_TOP down."""
    with open(path, "wb") as f:
        f.write(bytes([0, FLAT_TOP, FLAT_TOP, 0, 0x30, 0x80, 0x40, 0x7F]) * (512 * 512))
