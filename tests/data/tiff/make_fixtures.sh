#!/usr/bin/env bash
# TIFF fixtures: base images from ImageMagick, every compression, tiling,
# byte order and planar layout from libtiff's tiffcp, and the reference
# decode of each page as a binary PPM by ImageMagick (NAME.ppm, or
# NAME.N.ppm for page N). Run from this folder.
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

for f in *.tif; do
  b=${f%.tif}
  [ "$b" = multi ] && continue
  $IM "$f[0]" -depth 8 -type TrueColor "ppm:$b.ppm"
done
for n in 0 1 2; do
  $IM "multi.tif[$n]" -depth 8 -type TrueColor "ppm:multi.$n.ppm"
done
