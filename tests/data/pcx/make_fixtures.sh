#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Small PCX fixtures from independent encoders (ImageMagick, Pillow), each
# with its reference decode as a binary PPM made by ImageMagick; and a
# hand-made file of four 1-bit planes (no tool here writes that layout).
# Run from this folder.
set -euo pipefail
IM=/usr/bin/convert
PY=/usr/bin/python3

$IM -seed 1 -size 21x13 plasma:fractal im_24.pcx                       # 3 planes of 8 bits
$IM -seed 1 -size 21x13 plasma:fractal -colors 100 -type Palette im_8.pcx  # 1 plane, 256-colour trailer
# netpbm: 1 plane of 1 bit, 1 plane of 4 bits (packed), 4 planes of 1 bit.
$IM -size 19x7 pattern:gray50 pbm:- | ppmtopcx > pbm_1.pcx 2>/dev/null
$IM -seed 4 -size 21x13 plasma:fractal -colors 16 ppm:- | ppmtopcx -packed > pbm_4.pcx 2>/dev/null
$IM -seed 4 -size 21x13 plasma:fractal -colors 16 ppm:- | ppmtopcx > pbm_planes4.pcx 2>/dev/null
$PY - <<'PYEOF'
from PIL import Image
im = Image.new('RGB', (17, 9))
px = im.load()
for y in range(9):
    for x in range(17):
        px[x, y] = ((x * 15) % 256, (y * 28) % 256, ((x + y) * 9) % 256)
im.save('pil_24.pcx')
im.quantize(colors=50).save('pil_8.pcx')
im.convert('1').save('pil_1.pcx')

# Four planes of one bit, 10 x 2, uncompressed, with a 16-entry header map:
# pixel x of row y has index (x + 3 * y) % 16.
import struct
w, h, bpl = 10, 2, 2
hdr = bytearray(128)
hdr[0:4] = bytes([10, 5, 0, 1])
struct.pack_into('<HHHHHH', hdr, 4, 0, 0, w - 1, h - 1, 72, 72)
for i in range(16):
    hdr[16 + 3 * i:19 + 3 * i] = bytes([i * 16, 255 - i * 16, (i * 40) % 256])
hdr[65] = 4
struct.pack_into('<HH', hdr, 66, bpl, 1)
body = bytearray()
for y in range(h):
    for k in range(4):
        line = bytearray(bpl)
        for x in range(w):
            if ((x + 3 * y) % 16) >> k & 1:
                line[x >> 3] |= 0x80 >> (x & 7)
        body += line
open('hand_planes4.pcx', 'wb').write(bytes(hdr) + bytes(body))
ref = bytearray(b'P6\n%d %d\n255\n' % (w, h))
for y in range(h):
    for x in range(w):
        i = (x + 3 * y) % 16
        ref += bytes([i * 16, 255 - i * 16, (i * 40) % 256])
open('hand_planes4.ppm', 'wb').write(bytes(ref))
PYEOF
for f in im_24 im_8 pbm_4 pbm_planes4 pil_24 pil_8; do
  $IM "$f.pcx" -depth 8 "ppm:$f.ppm"
done
# One bit per pixel: netpbm's pcxtoppm and Pillow agree that a set bit is
# white whatever the header map holds; ImageMagick reads these two files
# differently, so netpbm makes their references.
for f in pbm_1 pil_1; do
  pcxtoppm "$f.pcx" > "$f.ppm" 2>/dev/null
done
