#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Large PNG saves (the image data compressed in segments on several cores):
# the same bytes with one thread and with many, no error from pngcheck, and
# the same pixels in libpng (through Pillow) and in ImageMagick as in the
# source picture, for each row filter. Large TIFF saves (rows prepared on
# several cores): the same bytes with one thread and with many, no error
# from tiffinfo -D, and the source's pixels in libtiff (through ImageMagick
# and Pillow), for each compression.  $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in /usr/bin/python3 pngcheck /usr/bin/compare tiffinfo; do
  command -v "$tool" >/dev/null || fail "missing $tool (scripts/setup-deps.sh installs it)"
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || fail "missing Pillow (python3-pil; scripts/setup-deps.sh installs it)"

# A screenshot-like picture: flat panels, text-like strokes, a gradient and
# a noisy photo area, 1920 x 1200.
/usr/bin/python3 - "$T/src.ppm" <<'PY'
import random, sys
from PIL import Image, ImageDraw
random.seed(5)
w, h = 1920, 1200
im = Image.new("RGB", (w, h), (236, 236, 236))
d = ImageDraw.Draw(im)
for y in range(0, h, 24):
    for x in range(0, w - 200, 260):
        d.text((x + 8, y + 4), "File Edit View %d,%d" % (x, y), fill=(20, 20, 40))
d.rectangle((300, 200, 1100, 700), fill=(40, 90, 160))
for x in range(1200, 1900):
    d.line((x, 100, x, 500), fill=(x % 256, (x * 3) % 256, 128))
px = im.load()
for y in range(700, 1100):
    for x in range(1300, 1800):
        px[x, y] = (random.randrange(256), random.randrange(256), random.randrange(256))
im.save(sys.argv[1])
PY
[ -s "$T/src.ppm" ] || fail "could not make the source picture"

for filter in NONE SUB PAETH; do
  SNAPVANE_THREADS=1 "$CLI" convert "$T/src.ppm" "$T/one.png" --set PNG_Filter=$filter || fail "save, one thread ($filter)"
  SNAPVANE_THREADS=8 "$CLI" convert "$T/src.ppm" "$T/many.png" --set PNG_Filter=$filter || fail "save, 8 threads ($filter)"
  cmp -s "$T/one.png" "$T/many.png" || fail "the bytes depend on the number of threads ($filter)"
  pngcheck -q "$T/many.png" >"$T/check" 2>&1 || fail "pngcheck ($filter): $(cat "$T/check")"
  /usr/bin/python3 - "$T/src.ppm" "$T/many.png" <<'PY' || fail "Pillow reads other pixels ($filter)"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB").tobytes()
b = Image.open(sys.argv[2]).convert("RGB").tobytes()
sys.exit(0 if a == b else 1)
PY
  n=$(/usr/bin/compare -metric AE "$T/src.ppm" "$T/many.png" null: 2>&1) || true
  [ "$n" = "0" ] || fail "ImageMagick sees $n differing pixels ($filter)"
done

for compression in LZW PACKBITS UNCOMPRESSED; do
  SNAPVANE_THREADS=1 "$CLI" convert "$T/src.ppm" "$T/one.tif" --set TIFF_Compression=$compression ||
    fail "save, one thread ($compression)"
  SNAPVANE_THREADS=8 "$CLI" convert "$T/src.ppm" "$T/many.tif" --set TIFF_Compression=$compression ||
    fail "save, 8 threads ($compression)"
  cmp -s "$T/one.tif" "$T/many.tif" || fail "the TIFF bytes depend on the number of threads ($compression)"
  tiffinfo -D "$T/many.tif" >"$T/check" 2>&1 || fail "tiffinfo -D ($compression): $(cat "$T/check")"
  grep -qi "error\|warning" "$T/check" && fail "tiffinfo -D complains ($compression): $(grep -i 'error\|warning' "$T/check")"
  /usr/bin/python3 - "$T/src.ppm" "$T/many.tif" <<'PY' || fail "Pillow (libtiff) reads other pixels ($compression)"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB").tobytes()
b = Image.open(sys.argv[2]).convert("RGB").tobytes()
sys.exit(0 if a == b else 1)
PY
  n=$(/usr/bin/compare -metric AE "$T/src.ppm" "$T/many.tif" null: 2>&1) || true
  [ "$n" = "0" ] || fail "ImageMagick sees $n differing pixels ($compression)"
done
echo "ok"
