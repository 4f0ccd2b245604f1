#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the BMP reader fixtures with independent tools (ImageMagick 6 and
# Pillow) and, beside each NAME.bmp, NAME.ppm: ImageMagick's decode of it
# (binary PPM, maxval 255). A few header forms no tool writes (108- and
# 64-byte headers, a white-black 1-bit palette, top-down rows, RLE deltas)
# are derived from tool-made files by the commented Python below; their
# references are still ImageMagick's decodes.
set -euo pipefail
cd "$(dirname "$0")"
CONVERT=/usr/bin/convert
PY=/usr/bin/python3
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# A 13 x 7 source: odd width, so every depth has row padding.
$PY - "$tmp/src.ppm" <<'PY'
import sys
w, h = 13, 7
px = bytearray()
for y in range(h):
    for x in range(w):
        px += bytes([(x * 19 + y * 7) % 256, (x * 5 + y * 41) % 256, (x * y * 13 + 60) % 256])
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + px)
PY
$CONVERT "$tmp/src.ppm" BMP3:v3_24.bmp
$CONVERT "$tmp/src.ppm" BMP:v5_24.bmp
$CONVERT "$tmp/src.ppm" BMP2:os2v1_24.bmp
$CONVERT "$tmp/src.ppm" -colors 12 -type Palette BMP2:os2v1_pal4.bmp
$CONVERT "$tmp/src.ppm" -colors 12 -type Palette -compress None BMP3:pal4.bmp
$CONVERT "$tmp/src.ppm" -colors 60 -type Palette -compress None BMP3:pal8.bmp
$CONVERT "$tmp/src.ppm" -colors 60 -type Palette -compress RLE BMP3:rle8.bmp
$CONVERT "$tmp/src.ppm" -monochrome BMP3:pal1.bmp
$CONVERT "$tmp/src.ppm" -define bmp:subtype=RGB565 BMP:rgb565.bmp
$CONVERT "$tmp/src.ppm" -define bmp:subtype=RGB555 BMP:rgb555.bmp
$PY - "$tmp/src.ppm" <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).convert("RGBA").save("rgb32.bmp")
PY

$PY - <<'PY'
import struct

def parse(name):
    b = open(name, "rb").read()
    off = struct.unpack_from("<I", b, 10)[0]
    hs = struct.unpack_from("<I", b, 14)[0]
    return b, off, hs

def assemble(info, table, pixels):
    off = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + info + table + pixels

# 108-byte (v4) header: the 40-byte header of v3_24.bmp followed by 68 bytes
# of zero masks, colour space and gamma (unused at 24 bits).
b, off, hs = parse("v3_24.bmp")
info = bytearray(b[14:54]); info[0:4] = struct.pack("<I", 108)
open("v4_24.bmp", "wb").write(assemble(bytes(info) + bytes(68), b"", b[off:]))

# 64-byte (OS/2 2.x) header: pal8.bmp's 40-byte header padded with 24 zero
# bytes; the colour table and pixels follow unchanged.
b, off, hs = parse("pal8.bmp")
info = bytearray(b[14:54]); info[0:4] = struct.pack("<I", 64)
open("os2v2_8.bmp", "wb").write(assemble(bytes(info) + bytes(24), b[54:off], b[off:]))

# Top-down rows: v3_24.bmp with its rows reversed and a negative height.
b, off, hs = parse("v3_24.bmp")
w, h = struct.unpack_from("<ii", b, 18)
row = (w * 24 + 31) // 32 * 4
rows = [b[off + i * row: off + (i + 1) * row] for i in range(h)]
info = bytearray(b[14:54]); info[8:12] = struct.pack("<i", -h)
open("topdown_24.bmp", "wb").write(assemble(bytes(info), b"", b"".join(reversed(rows))))

# 1-bit with the palette white, black: pal1.bmp with its two entries swapped
# and every pixel bit inverted (the same picture).
b, off, hs = parse("pal1.bmp")
table = b[54:62]
swapped = table[4:8] + table[0:4]
pixels = bytes(x ^ 0xFF for x in b[off:])
open("pal1_white_black.bmp", "wb").write(assemble(b[14:54], swapped, pixels))

# RLE8 with deltas, 6 x 4 pixels, 4-entry palette (red, green, blue, white).
pal = bytes([0, 0, 255, 0,  0, 255, 0, 0,  255, 0, 0, 0,  255, 255, 255, 0])
rle8 = bytes([
    3, 0,            # bottom row: 3 x red
    0, 3, 1, 2, 3, 0,  # literal 3: green blue white, padded to an even count
    0, 0,            # end of line
    0, 2, 2, 1,      # delta: right 2, up 1 (row 1 is skipped from x 0 on)
    2, 1,            # row 2 at x 2: 2 x green
    0, 0,            # end of line
    1, 3, 1, 2,      # top row: white, blue
    0, 2, 1, 0,      # delta: right 1
    2, 0,            # 2 x red at x 3..4
    0, 0,            # end of line (ImageMagick wants one before the end)
    0, 1,            # end of bitmap
])
info = struct.pack("<IiiHHIIiiII", 40, 6, 4, 1, 8, 1, len(rle8), 2835, 2835, 4, 0)
open("rle8_delta.bmp", "wb").write(assemble(info, pal, rle8))

# RLE4 with deltas, 7 x 3 pixels, 16-entry palette.
pal16 = b"".join(bytes([i * 16, 255 - i * 16, (i * 97) % 256, 0]) for i in range(16))
rle4 = bytes([
    4, 0x12,          # bottom row: 4 pixels alternating 1, 2, 1, 2
    0, 2, 0, 1,       # delta up 1: to x 4 of row 1 (row 0 x 4..6, row 1 x 0..3 skipped)
    0, 3, 0x34, 0x50, # literal 3: 3, 4, 5 (2 bytes, even: no padding)
    0, 0,             # end of line
    0, 5, 0x9A, 0xBC, 0xD0, 0,  # top row: literal 5: 9 A B C D (3 bytes + 1 padding)
    2, 0xEE,          # 2 x 14
    0, 0,             # end of line
    0, 1,             # end of bitmap
])
info = struct.pack("<IiiHHIIiiII", 40, 7, 3, 1, 4, 2, len(rle4), 2835, 2835, 16, 0)
open("rle4_delta.bmp", "wb").write(assemble(info, pal16, rle4))
PY

for f in *.bmp; do
  $CONVERT "$f" -depth 8 "ppm:${f%.bmp}.ppm"
done
# ImageMagick 6 misplaces the colour table after a 64-byte header; Pillow
# decodes it as the same picture as pal8.bmp, so Pillow gives this reference.
$PY -c "
from PIL import Image
Image.open('os2v2_8.bmp').convert('RGB').save('os2v2_8.ppm')"
