"""harness.py — helpers for the whole-program tests that need no X server of their own: the
build folder, a working directory, the client run to its end, a free loopback port."""

import os
import socket
import subprocess
import sys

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


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
