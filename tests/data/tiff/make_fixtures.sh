#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# TIFF fixtures: base images from ImageMagick, every compression, tiling,
# byte order and planar layout from libtiff's tiffcp, and the reference
# decode of each page as a binary PPM by ImageMagick (NAME.ppm, or
# NAME.N.ppm for page N); Pillow writes the pil_* files
# (make_pillow_fixtures.py), decoded by libtiff. Run from this folder.
set -euo pipefail
IM=/usr/bin/convert
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT

$IM -seed 1 -size 37x23 plasma:fractal -depth 8 -compress none "$t/rgb.tif"
$IM -size 61x17 pattern:checkerboard -draw 'line 0,0 60,16' -monochrome -type Bilevel -depth 1 -compress none "$t/bw.tif"
$IM -seed 2 -size 29x11 plasma:fractal -colorspace Gray -depth 8 -compress none "$t/grey.tif"
$IM -seed 3 -size 29x11 plasma:fractal -colors 16 -type Palette -compress none "$t/palette.tif"
$IM -seed 4 -size 21x9 plasma:fractal -colorspace CMYK -depth 8 -compress none "$t/cmyk.tif"
$IM -seed 5 -size 21x9 plasma:fractal -colorspace Gray -depth 16 -compress none "$t/grey16.tif"
$IM -seed 6 -size 300x40 plasma:fractal -depth 8 -compress none "$t/wide.tif"

for c in none lzw lzw:2 packbits; do
  n=${c/:/_}
  tiffcp -c "$c" "$t/rgb.tif" "rgb_$n.tif"
done
tiffcp -c lzw:2 -B "$t/rgb.tif" rgb_lzw_2_big.tif
tiffcp -c none -B "$t/rgb.tif" rgb_none_big.tif
tiffcp -c lzw -p separate "$t/rgb.tif" rgb_lzw_planar.tif
tiffcp -c none -t -w 16 -l 16 "$t/rgb.tif" rgb_tiled.tif
tiffcp -c lzw:2 -t -w 16 -l 16 "$t/wide.tif" wide_tiled_lzw.tif
tiffcp -c none -r 5 "$t/rgb.tif" rgb_strips.tif
for c in none g3 g3:2d g4 packbits lzw; do
  n=${c/:/_}
  tiffcp -c "$c" "$t/bw.tif" "bw_$n.tif"
done
tiffcp -c g4 -B -f lsb2msb "$t/bw.tif" bw_g4_big_lsb.tif
tiffcp -c g3 -r 4 "$t/bw.tif" bw_g3_strips.tif
tiffcp -c lzw "$t/grey.tif" grey_lzw.tif
tiffcp -c packbits "$t/palette.tif" palette_packbits.tif
tiffcp -c none "$t/cmyk.tif" cmyk.tif
tiffcp -c none "$t/grey16.tif" grey16.tif
tiffcp -c lzw "$t/rgb.tif" "$t/grey.tif" "$t/bw.tif" multi.tif

# Palette, CMYK, 16-bit grey and multi-page files written by Pillow.
/usr/bin/python3 make_pillow_fixtures.py .

for f in *.tif; do
  b=${f%.tif}
  case "$b" in multi | pil_*) continue ;; esac
  $IM "$f[0]" -depth 8 -type TrueColor "ppm:$b.ppm"
done
for n in 0 1 2; do
  $IM "multi.tif[$n]" -depth 8 -type TrueColor "ppm:multi.$n.ppm"
done
# Pillow's files: the reference is libtiff's decode (tiff2rgba), which
# keeps the high byte of the 16-bit palette entries Pillow writes (v * 256;
# ImageMagick rescales them and lands a level lower); ImageMagick only
# turns the RGBA output into PPM.
for b in pil_palette pil_cmyk pil_grey16 pil_multi; do
  tiff2rgba -c none "$b.tif" "$t/$b.rgba.tif"
done
for b in pil_palette pil_cmyk pil_grey16; do
  $IM "$t/$b.rgba.tif[0]" -alpha off -depth 8 -type TrueColor "ppm:$b.ppm"
done
for n in 0 1 2 3; do
  $IM "$t/pil_multi.rgba.tif[$n]" -alpha off -depth 8 -type TrueColor "ppm:pil_multi.$n.ppm"
done
