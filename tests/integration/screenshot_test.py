"""screenshot_test.py — F5 and F9 in the real client under X: the PNG holds the frame the window
then shows (top row first, opaque), each press a new file; the VXL export is the map in memory,
on a local map, on a served map after an edit, and on the browser's empty map."""

import os
import re
import struct
import subprocess
import sys
import unittest
import zlib

import harness
import xsession

BUILD = harness.build_dir()
CLIENT = os.path.join(BUILD, "delvora")
SERVER = os.path.join(BUILD, "delvora-server")
VXLINFO = os.path.join(BUILD, "vxlinfo")
MAPS = os.path.join(BUILD, "run", "maps")

SAVED_SHOT = re.compile(r"Saved screenshot as (screenshots/\d+(-\d+)?\.png)$")
SAVED_MAP = re.compile(r"Saved map as (vxl/\d+(-\d+)?\.vxl)$")


def vxl_columns(data):
    """The byte runs of the 512 x 512 columns of a VXL file, in file order (index y * 512 + x)."""
    out, i = [], 0
    for _ in range(512 * 512):
        start = i
        while data[i] != 0:
            i += 4 * data[i]
        i += 4 * (data[i + 2] - data[i + 1] + 2)
        out.append(data[start:i])
    assert i == len(data), "bytes after the last column"
    return out


def solid_cells(column):
    """The solid depths of one column's spans: from each span's top colour start to the next
    span's air start, the last one to the bottom."""
    solid, i = set(), 0
    while True:
        n, top = column[i], column[i + 1]
        if n == 0:
            return solid | set(range(top, 64))
        i += 4 * n
        solid |= set(range(top, column[i + 3]))


def vxlinfo(path):
    return subprocess.run([VXLINFO, path], check=True, capture_output=True, text=True, timeout=60).stdout.strip()


class ScreenshotTest(xsession.WindowTest):
    def start_client(self, *args):
        client = subprocess.Popen([CLIENT, *args], cwd=self.work, env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(client)
        return client, xsession.Lines(client.stdout)

    def focus(self, name):
        """Focuses the window once it is mapped (a window not yet viewable cannot take the focus)."""
        def visible():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.x.env,
                                 capture_output=True, text=True, timeout=10)
            return out.stdout.split()[0] if out.stdout.split() else None
        window = xsession.wait_for(visible, 30, "a visible window named %r" % name)
        self.x.xdotool("windowfocus", "--sync", window)
        return window

    def press(self, lines, key, pattern):
        """Presses key and returns the path of the file its chat line names."""
        self.x.xdotool("key", key)
        line = lines.until(lambda l: pattern.search(l), timeout=60)[-1]
        path = pattern.search(line).group(1)
        self.assertTrue(os.path.isfile(os.path.join(self.work, path)), path)
        return path

    def export(self, lines):
        return os.path.join(self.work, self.press(lines, "F9", SAVED_MAP))

    def test_screenshot_is_the_frame_shown_and_the_local_map_exports(self):
        client, lines = self.start_client("-map:maps/town.vxl")
        lines.until(lambda l: "playing the local map maps/town.vxl" in l, timeout=30)
        window = self.focus("Delvora v0.1.5 - maps/town.vxl")
        geometry = dict(l.split("=") for l in self.x.xdotool("getwindowgeometry", "--shell", window).split())
        left, top = int(geometry["X"]), int(geometry["Y"])
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        screen = (left, top, left + width, top + height)
        # The view has settled: the frame the press reads is the one on the screen now (the
        # screen after it may carry the chat line).
        shown = xsession.wait_screen_still(self.x.env, screen)

        first = self.press(lines, "F5", SAVED_SHOT)
        png_width, png_height, rows = xsession.decode_png(os.path.join(self.work, first))
        self.assertEqual((png_width, png_height), (width, height))
        colours, differ, total = set(), 0, 0
        for y in range(0, height, 2):
            row = rows[y]
            self.assertTrue(all(a == 255 for a in row[3::4]), "row %d is not opaque" % y)
            for x in range(0, width, 2):
                r, g, b = row[4 * x:4 * x + 3]
                colours.add((r, g, b))
                total += 1
                if sum(abs(i - j) for i, j in zip((r, g, b), shown(left + x, top + y))) > 12:
                    differ += 1
        self.assertGreater(len(colours), 50, "the shot shows no scene")
        # The still view: the file is the frame on the screen, top row first.
        self.assertLess(differ / total, 0.005, "%d of %d sampled pixels differ from the screen" % (differ, total))

        second = self.press(lines, "F5", SAVED_SHOT)
        self.assertNotEqual(first, second)
        self.assertEqual(xsession.decode_png(os.path.join(self.work, first))[2], rows, "the first shot was overwritten")

        # Nothing has been edited: the export holds what the map file does.
        self.assertEqual(vxlinfo(self.export(lines)), vxlinfo(os.path.join(MAPS, "town.vxl")))
        self.x.xdotool("windowclose", window)
        self.assertEqual(client.wait(timeout=30), 0)

    def test_served_map_exports_with_its_edit(self):
        port = harness.free_udp_port()
        served = os.path.join(MAPS, "island.vxl")
        server = subprocess.Popen([SERVER, "--port", str(port), "--bind", "127.0.0.1", "--map", served],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(server)
        server_lines = xsession.Lines(server.stdout)
        server_lines.until(lambda l: "listening" in l, timeout=30)
        client, lines = self.start_client("-vxp://127.0.0.1:%d" % port)
        lines.until(lambda l: "successful" in l, timeout=40)
        lines.any(lambda l: "map data was" in l, timeout=60)
        self.focus("Delvora")

        before_path = self.export(lines)
        self.assertEqual(vxlinfo(before_path), vxlinfo(served))
        with open(before_path, "rb") as f:
            before = vxl_columns(f.read())
        # A cell deep inside the ground near the middle: its removal leaves a closed hole,
        # nothing falls.
        x, y, z = next((x, y, z) for x in range(240, 280) for y in range(240, 280) for z in range(20, 62)
                       if all({z - 1, z, z + 1} <= solid_cells(before[(y + dy) * 512 + x + dx])
                              for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1))))
        server.stdin.write("block 1 %d %d %d\n" % (x, y, z))
        server.stdin.flush()

        # The edit reaches the client when it does: export until the map in memory has it.
        changed = None
        for _ in range(40):
            with open(self.export(lines), "rb") as f:
                after = vxl_columns(f.read())
            if after != before:
                changed = after
                break
        self.assertIsNotNone(changed, "the edit never reached the exported map")
        touched = {(y + dy) * 512 + x + dx for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1))}
        for i in range(512 * 512):
            if i not in touched:
                self.assertEqual(changed[i], before[i], "column %d, %d changed" % (i % 512, i // 512))
        self.assertEqual(solid_cells(changed[y * 512 + x]), solid_cells(before[y * 512 + x]) - {z})
        for i in touched - {y * 512 + x}:
            self.assertEqual(solid_cells(changed[i]), solid_cells(before[i]))
        server.stdin.write("quit\n")
        server.stdin.flush()

    def test_browser_exports_the_empty_map(self):
        client, lines = self.start_client()
        self.focus("Delvora")
        info = vxlinfo(self.export(lines))
        # Before any map, only the bottom layer is solid.
        self.assertTrue(info.startswith("decoded=1 solid=%d colored=%d " % (512 * 512, 512 * 512)), info)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
