#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Seeds for the BMP, TGA, PBM/PGM/PPM and icon fuzz targets: small files of
# every kind the readers know, made by ImageMagick, netpbm and Pillow.
set -euo pipefail
cd "$(dirname "$0")"
CONVERT=/usr/bin/convert
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
$CONVERT -size 7x5 gradient:red-blue -depth 8 "$tmp/src.ppm"
$CONVERT "$tmp/src.ppm" -colors 12 "$tmp/pal.ppm"
# BMP
$CONVERT "$tmp/src.ppm" -monochrome BMP3:bmp/mono.bmp
$CONVERT "$tmp/pal.ppm" -type Palette -compress None BMP3:bmp/pal8.bmp
$CONVERT "$tmp/pal.ppm" -type Palette -compress RLE BMP3:bmp/rle8.bmp
$CONVERT "$tmp/src.ppm" BMP3:bmp/rgb24.bmp
$CONVERT "$tmp/src.ppm" BMP:bmp/v5.bmp
# 108-byte header: v3 header grown by 68 zero bytes.
/usr/bin/python3 - <<'PY'
import struct
b = open("bmp/rgb24.bmp", "rb").read()
info = bytearray(b[14:54]); info[0:4] = struct.pack("<I", 108)
rest = b[54:]
open("bmp/v4.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 14 + 108 + len(rest), 0, 0, 14 + 108) + bytes(info) + bytes(68) + rest)
PY
$CONVERT "$tmp/src.ppm" BMP2:bmp/os2.bmp
$CONVERT "$tmp/src.ppm" -define bmp:subtype=RGB565 BMP:bmp/rgb565.bmp
/usr/bin/python3 - "$tmp/src.ppm" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.convert("P", palette=Image.ADAPTIVE, colors=16).save("bmp/pal4.bmp")
im.convert("RGBA").save("tga/rgba32.tga")
im.save("tga/rgb24_rle.tga", compression="tga_rle")
im.convert("L").save("tga/grey8.tga")
im.convert("P", palette=Image.ADAPTIVE, colors=8).save("tga/pal8_rle.tga", compression="tga_rle")
im.resize((16, 16)).save("ico/two.ico", sizes=[(16, 16), (8, 8)], bitmap_format="bmp")
im.resize((16, 16)).convert("RGBA").save("ico/png16.ico", sizes=[(16, 16)])  # a PNG-compressed entry
PY
# Hand-made RLE4 with a delta: 4x3, palette of 16, codes (2,0x12) delta(1,1) (0,0) (0,1).
/usr/bin/python3 - <<'PY'
import struct
pal = b"".join(bytes([i*16, i*8, 255-i*16, 0]) for i in range(16))
data = bytes([2,0x12, 0,2,1,1, 2,0x34, 0,0, 0,3,0x56,0x70, 0,0, 0,1])
hdr = struct.pack("<IiiHHIIiiII", 40, 4, 3, 1, 4, 2, len(data), 2835, 2835, 16, 0)
off = 14 + 40 + len(pal)
open("bmp/rle4_delta.bmp","wb").write(b"BM" + struct.pack("<IHHI", off+len(data), 0, 0, off) + hdr + pal + data)
PY
# TGA types 1, 2, 3 from ImageMagick
$CONVERT "$tmp/pal.ppm" -type Palette -compress None TGA:tga/pal8.tga
$CONVERT "$tmp/src.ppm" -compress RLE TGA:tga/rgb_rle.tga
$CONVERT "$tmp/src.ppm" -colorspace Gray -compress RLE TGA:tga/grey_rle.tga
# PBM / PGM / PPM, text and binary
pnmtoplainpnm "$tmp/src.ppm" > pxm/plain.ppm
$CONVERT "$tmp/src.ppm" -colorspace Gray -depth 4 pgm:- | pnmtoplainpnm > pxm/plain15.pgm
$CONVERT "$tmp/src.ppm" -colorspace Gray pgm:pxm/bin.pgm
$CONVERT "$tmp/src.ppm" -monochrome pbm:pxm/bin.pbm
$CONVERT "$tmp/src.ppm" -monochrome pbm:- | pnmtoplainpnm > pxm/plain.pbm
cp "$tmp/src.ppm" pxm/bin.ppm
printf 'P2\n# comment\n3 2\n15\n0 5 15\n15 10 1\n' > pxm/comment.pgm
# ICO from netpbm (1-, 4- and 8-bit images with masks)
$CONVERT "$tmp/src.ppm" -resize 8x8! ppm:"$tmp/i8.ppm"
$CONVERT "$tmp/i8.ppm" -colors 2 ppm:"$tmp/i2.ppm"
ppmtowinicon "$tmp/i2.ppm" "$tmp/i8.ppm" > ico/netpbm.ico
$CONVERT "$tmp/i8.ppm" ico/im.ico
