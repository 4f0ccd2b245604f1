#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the icon and cursor fixtures: multi.ico, three images (16 colours
# 16 x 16, 256 colours 12 x 12, 2 colours 8 x 8) each with a transparency
# mask, written by netpbm's ppmtowinicon; multi.cur, the same file turned
# into a cursor (directory type 2, hot spots in the entries; the commented
# Python below); im32.ico, a 32-bit icon by ImageMagick. The references
# multi_N.ppm (colour plane) and multi_N_alpha.pgm (0 where the mask marks
# the pixel transparent) are Pillow's decode of each image.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$tmp" <<'PY'
import sys
from PIL import Image
d = sys.argv[1]
a = Image.new("RGB", (16, 16))
a.putdata([((x * 16) % 256, (y * 16) % 256, ((x + y) * 8) % 256) for y in range(16) for x in range(16)])
a.quantize(16).convert("RGB").save(d + "/c16.ppm")
b = Image.new("RGB", (12, 12))
b.putdata([((x * 21) % 256, (y * 25) % 256, (x * y * 3) % 256) for y in range(12) for x in range(12)])
b.save(d + "/c256.ppm")
c = Image.new("RGB", (8, 8))
c.putdata([(255, 255, 255) if (x + y) % 3 else (0, 0, 0) for y in range(8) for x in range(8)])
c.save(d + "/c2.ppm")
for name, (w, h), f in (("m16", (16, 16), lambda x, y: x < 3), ("m256", (12, 12), lambda x, y: y == 0),
                        ("m2", (8, 8), lambda x, y: x == y)):
    m = Image.new("L", (w, h))
    m.putdata([255 if f(x, y) else 0 for y in range(h) for x in range(w)])
    m.save(d + "/" + name + ".pgm")
PY
ppmtowinicon -andpgms "$tmp/c16.ppm" "$tmp/m16.pgm" "$tmp/c256.ppm" "$tmp/m256.pgm" "$tmp/c2.ppm" "$tmp/m2.pgm" > multi.ico
/usr/bin/convert "$tmp/c16.ppm" im32.ico
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image
b = bytearray(open("multi.ico", "rb").read())
struct.pack_into("<H", b, 2, 2)              # directory type 2: cursor
for i, (hx, hy) in enumerate(((3, 4), (5, 6), (1, 2))):
    struct.pack_into("<HH", b, 6 + 16 * i + 4, hx, hy)   # planes / bit count become the hot spot
open("multi.cur", "wb").write(bytes(b))
im = Image.open("multi.ico")
for i in range(len(im.ico.entry)):
    f = im.ico.frame(i).convert("RGBA")
    f.convert("RGB").save("multi_%d.ppm" % i)
    f.getchannel("A").save("multi_%d_alpha.pgm" % i)
PY
