#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the PBM/PGM/PPM reader fixtures with netpbm: text and binary forms
# at maxval 255 and 15 (and a 16-bit PGM), and beside each file NAME.plain,
# netpbm's own decode of it in the plain text form with the file's maxval.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$tmp/src.ppm" <<'PY'
import sys
w, h = 13, 7
px = bytearray()
for y in range(h):
    for x in range(w):
        px += bytes([(x * 19 + y * 7) % 256, (x * 5 + y * 41) % 256, (x * y * 13 + 60) % 256])
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + px)
PY
cp "$tmp/src.ppm" p6_255.ppm
pnmtoplainpnm "$tmp/src.ppm" > p3_255.ppm
pnmdepth 15 "$tmp/src.ppm" > p6_15.ppm
pnmdepth 15 "$tmp/src.ppm" | pnmtoplainpnm > p3_15.ppm
ppmtopgm "$tmp/src.ppm" > p5_255.pgm
ppmtopgm "$tmp/src.ppm" | pnmtoplainpnm > p2_255.pgm
ppmtopgm "$tmp/src.ppm" | pnmdepth 15 > p5_15.pgm
ppmtopgm "$tmp/src.ppm" | pnmdepth 15 | pnmtoplainpnm > p2_15.pgm
ppmtopgm "$tmp/src.ppm" | pnmdepth 65535 > p5_65535.pgm
ppmtopgm "$tmp/src.ppm" | pgmtopbm -threshold > p4.pbm
ppmtopgm "$tmp/src.ppm" | pgmtopbm -threshold | pnmtoplainpnm > p1.pbm
for f in *.ppm *.pgm *.pbm; do
  pnmtoplainpnm "$f" > "$f.plain"
done
