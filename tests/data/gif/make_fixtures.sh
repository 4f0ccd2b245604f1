#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Small GIF fixtures made by independent encoders (ImageMagick, netpbm,
# Pillow), each with its reference decode as a binary PPM made by
# ImageMagick (frame N of a file: NAME.N.ppm). Run from this folder.
set -euo pipefail
IM=/usr/bin/convert
PY=/usr/bin/python3

# ImageMagick: a photo-like 200-colour image, the same interlaced, and a
# black-and-white image 9 pixels wide (1-bit load).
$IM -seed 1 -size 40x30 plasma:fractal -colors 200 im_photo.gif
$IM -seed 1 -size 40x30 plasma:fractal -colors 200 -interlace GIF im_interlaced.gif
$IM -size 9x5 pattern:checkerboard -monochrome im_bw.gif
# A large flat image so the data exceeds the table (clear codes) and
# sub-blocks are full.
$IM -seed 2 -size 128x96 plasma:fractal -colors 256 im_big.gif

# netpbm: interlaced, with a transparent colour.
$IM -seed 3 -size 23x17 plasma:fractal -colors 16 ppm:- | ppmtogif -interlace -transparent=rgb:00/00/00 > pbm_transp.gif 2>/dev/null \
  || $IM -seed 3 -size 23x17 plasma:fractal -colors 16 ppm:- | ppmtogif -interlace > pbm_transp.gif

# Pillow: three frames with their own palettes (local colour tables) and a
# graphic control extension each (delays 10, 20, 30).
$PY - <<'PYEOF'
from PIL import Image
frames = []
for i, (w, h) in enumerate([(12, 8), (12, 8), (12, 8)]):
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 20 + i * 80) % 256, (y * 30) % 256, (i * 100) % 256)
    frames.append(im.quantize(colors=8 + i * 8))
frames[0].save('pil_frames.gif', save_all=True, append_images=frames[1:], duration=[100, 200, 300],
               loop=0, disposal=1, optimize=False)
PYEOF

for f in im_photo im_interlaced im_bw im_big pbm_transp; do
  $IM "$f.gif[0]" -alpha off -depth 8 "ppm:$f.0.ppm"
done
for n in 0 1 2; do
  $IM "pil_frames.gif[$n]" -alpha off -depth 8 "ppm:pil_frames.$n.ppm"
done
