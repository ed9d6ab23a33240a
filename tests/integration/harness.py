"""harness.py — shared helpers for the whole-program tests: a private working directory
with the generated assets and a config.ini of the test's own, and process runners."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile

ASSET_DIRS = ("kv6", "png", "wav", "fonts", "maps")

CONFIG_TEMPLATE = (
    "[client]\r\n"
    "name = TESTER\r\n"
    "xres = {xres}\r\n"
    "yres = {yres}\r\n"
    "windowed = 1\r\n"
    "vsync = {vsync}\r\n"
    "show_news = 0\r\n"
    "{extra_client}"
    "[network]\r\n"
    "master_server = 127.0.0.1\r\n"
    "service_host = 127.0.0.1\r\n"
    "lan_broadcast = 127.0.0.1\r\n"
)


def build_dir():
    return os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")


def make_workdir(build, config=True, xres=800, yres=600, vsync=60, extra_client=""):
    """A fresh working directory holding links to the generated assets and, unless
    config is False, a config.ini whose network hosts are all loopback."""
    work = tempfile.mkdtemp(prefix="delvora-test-")
    run = os.path.join(build, "run")
    for name in ASSET_DIRS:
        src = os.path.join(run, name)
        if os.path.isdir(src):
            os.symlink(src, os.path.join(work, name))
    if config:
        with open(os.path.join(work, "config.ini"), "w", newline="") as f:
            f.write(CONFIG_TEMPLATE.format(xres=xres, yres=yres, vsync=vsync, extra_client=extra_client))
    return work


def remove_workdir(work):
    shutil.rmtree(work, ignore_errors=True)


def client_path(build):
    return os.path.join(build, "delvora")


def run_client(build, args, cwd, timeout=30, env=None):
    """Runs the client to its end; returns (exit status, combined output)."""
    full_env = dict(os.environ)
    full_env.setdefault("ALSOFT_DRIVERS", "null")
    if env:
        full_env.update(env)
    proc = subprocess.run([client_path(build)] + list(args), cwd=cwd, env=full_env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def start_client(build, args, cwd, env=None):
    full_env = dict(os.environ)
    full_env.setdefault("ALSOFT_DRIVERS", "null")
    if env:
        full_env.update(env)
    return subprocess.Popen([client_path(build)] + list(args), cwd=cwd, env=full_env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
