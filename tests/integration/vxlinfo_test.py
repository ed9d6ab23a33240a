# vxlinfo_test.py — vxlinfo's line for a hand-made map, computed here independently, and its rewrite.
import os
import struct
import subprocess
import sys
import tempfile

build = sys.argv[1]
tool = os.path.join(build, "vxlinfo")

# Every column: last span S 10, E 10, A 0 with one colour (z 0..9 air, 10 coloured, 11..63 solid).
plain = bytes([0, 10, 10, 0, 0x30, 0x20, 0x10, 0x7F])
# Column (7, 3): span N 4, S 5, E 6, A 0, colours z 5, 6 and a bottom run z 11; last span
# S 20, E 20, A 12 with one colour. Solid: 5..11 and 20..63.
special = bytes([4, 5, 6, 0, 1, 0, 0, 0x7F, 2, 0, 0, 0x7F, 11, 0, 0, 0x7F,
                 0, 20, 20, 12, 20, 0, 0, 0x7F])
columns = []
cells = []  # (x, y, z, colour) in key order y, x, z
for y in range(512):
    for x in range(512):
        if (x, y) == (7, 3):
            columns.append(special)
            cells += [(x, y, 5, 0x000001), (x, y, 6, 0x000002), (x, y, 11, 0x00000B), (x, y, 20, 0x000014)]
        else:
            columns.append(plain)
            cells.append((x, y, 10, 0x102030))
data = b"".join(columns)
solid = (512 * 512 - 1) * 54 + 7 + 44

FNV_PRIME = 1099511628211
MASK = (1 << 64) - 1
h = 14695981039346656037
for cell in cells:
    for byte in struct.pack("<4I", *cell):
        h = ((h ^ byte) * FNV_PRIME) & MASK
want = "decoded=1 solid=%d colored=%d hash=%016x" % (solid, len(cells), h)


def info(path):
    out = subprocess.run([tool, path], check=True, capture_output=True, text=True).stdout
    return out.strip()


failures = []
with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "in.vxl")
    with open(src, "wb") as f:
        f.write(data)
    got = info(src)
    if got != want:
        failures.append("info: got %r, want %r" % (got, want))

    out = os.path.join(tmp, "out.vxl")
    subprocess.run([tool, "--write", src, out], check=True)
    got = info(out)
    if got != want:
        failures.append("rewritten map: got %r, want %r" % (got, want))

    # Cut inside the last column: not decoded, every cell of it left solid.
    cut = os.path.join(tmp, "cut.vxl")
    with open(cut, "wb") as f:
        f.write(data[:-3])
    got = info(cut)
    want_cut = "decoded=0 solid=%d colored=%d " % (solid + 10, len(cells) - 1)
    if not got.startswith(want_cut):
        failures.append("truncated map: got %r, want it to start %r" % (got, want_cut))

    missing = subprocess.run([tool, os.path.join(tmp, "none.vxl")], capture_output=True)
    if missing.returncode == 0:
        failures.append("a missing file must fail")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
