#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the icons of true-colour entries and their references (Pillow's
# decode of each entry: NAME_N.ppm the colour, NAME_N_alpha.pgm the alpha):
#   im_auto.ico    ImageMagick's -define icon:auto-resize=48,32,16 of a
#                  picture with graded transparency: three 32-bit entries
#   pil_png256.ico a 256 x 256 entry stored as PNG with transparency (Pillow)
#   pil_24.ico     a 24-bit entry of 32 x 32 (Pillow), its AND mask then set
#                  for the first four columns, so those pixels are
#                  transparent (32 wide: Pillow's mask rows are not padded)
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$tmp" <<'PY'
import struct, sys
from PIL import Image
d = sys.argv[1]
a = Image.new("RGBA", (48, 48))
a.putdata([((x * 5) % 256, (y * 5) % 256, ((x + y) * 3) % 256, min(255, (x * 11 + y * 3) % 300))
           for y in range(48) for x in range(48)])
a.save(d + "/rgba48.png")
big = Image.new("RGBA", (256, 256))
big.putdata([(x, y, (x // 32) * 32, 255 if (x // 64 + y // 64) % 2 else (x + y) // 2)
             for y in range(256) for x in range(256)])
big.save("pil_png256.ico", sizes=[(256, 256)])
c = Image.new("RGB", (32, 32))
c.putdata([(x * 8, y * 8, (x * y) % 256) for y in range(32) for x in range(32)])
c.save("pil_24.ico", sizes=[(32, 32)], bitmap_format="bmp")
b = bytearray(open("pil_24.ico", "rb").read())
offset = struct.unpack_from("<I", b, 6 + 12)[0]
assert struct.unpack_from("<H", b, offset + 14)[0] == 24
mask = offset + 40 + 32 * 32 * 3          # colour rows of 96 bytes, mask rows of 4
for row in range(32):
    b[mask + 4 * row] |= 0xF0              # columns 0-3 of every row
open("pil_24.ico", "wb").write(bytes(b))
PY
/usr/bin/convert "$tmp/rgba48.png" -define icon:auto-resize=48,32,16 im_auto.ico
/usr/bin/python3 - <<'PY'
from PIL import Image
for name in ("im_auto", "pil_png256", "pil_24"):
    im = Image.open(name + ".ico")
    for i in range(len(im.ico.entry)):
        f = im.ico.frame(i).convert("RGBA")
        f.convert("RGB").save("%s_%d.ppm" % (name, i))
        f.getchannel("A").save("%s_%d_alpha.pgm" % (name, i))
PY
