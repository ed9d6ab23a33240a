"""map_cache_test.py — the real client joins the project's server twice from one run directory:
the first join downloads the map and writes it to cache/ under its checksum, the second tells
the server it has the map and plays it from the cache at once."""

import os
import subprocess
import sys
import unittest
import zlib

import harness
import xsession

BUILD = harness.build_dir()
SERVER = os.path.join(BUILD, "delvora-server")
CLIENT = os.path.join(BUILD, "delvora")
ISLAND = os.path.join(BUILD, "run", "maps", "island.vxl")


def cache_name(data):
    """The cache's file name of a map: its CRC-32 as four hexadecimal bytes, lowest first."""
    crc = zlib.crc32(data)
    return "%02X%02X%02X%02X.vxl" % (crc & 255, (crc >> 8) & 255, (crc >> 16) & 255, crc >> 24)


class MapCacheTest(unittest.TestCase):
    def setUp(self):
        self.port = harness.free_udp_port()
        self.server = subprocess.Popen([SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--map", ISLAND],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True)
        self.server_lines = xsession.Lines(self.server.stdout)
        self.server_lines.until(lambda l: "listening" in l, timeout=20)
        self.x = xsession.XServer(800, 600)
        self.work = xsession.run_dir(BUILD)
        self.client = None

    def tearDown(self):
        self.stop_client()
        self.x.close()
        xsession.cleanup(self.work)
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait()

    def start_client(self):
        self.client = subprocess.Popen([CLIENT, "-vxp://127.0.0.1:%d" % self.port], cwd=self.work,
                                       env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return xsession.Lines(self.client.stdout)

    def stop_client(self):
        if self.client and self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        self.client = None

    def test_second_join_loads_the_map_from_the_cache(self):
        with open(ISLAND, "rb") as f:
            island = f.read()
        name = cache_name(island)
        cached = os.path.join(self.work, "cache", name)

        # First join: no cache file, the map is downloaded (the answer is 0) and then cached.
        lines = self.start_client()
        lines.until(lambda l: "cache/" + name in l, timeout=60)
        got = lines.until(lambda l: "map data was" in l, timeout=60)[-1]
        self.assertNotIn("map data was 0 bytes", got)
        self.server_lines.until(lambda l: "has the map" in l, timeout=60)
        self.assertFalse(any("has the map cached" in l for l in self.server_lines.seen))
        lines.any(lambda l: "map cached as cache/" + name in l, timeout=60)
        with open(cached, "rb") as f:
            self.assertEqual(f.read(), island)
        self.assertEqual(sorted(os.listdir(os.path.join(self.work, "cache"))), [name])
        self.stop_client()  # the server may still hold its slot: the next join takes another

        # Second join: the client answers 1, the server sends no map, the world is the cache's.
        lines = self.start_client()
        self.server_lines.until(lambda l: "has the map cached" in l, timeout=60)
        got = lines.until(lambda l: "map data was" in l, timeout=60)[-1]
        self.assertIn("map data was 0 bytes", got)
        self.assertFalse(any("does not hold the announced map" in l for l in lines.seen))
        with open(cached, "rb") as f:
            self.assertEqual(f.read(), island)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
