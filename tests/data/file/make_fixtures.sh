#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fixtures of the file command tests, made with ImageMagick (convert).
set -euo pipefail
cd "$(dirname "$0")"
C=/usr/bin/convert
# 40 x 30 true-colour gradient, 24-bit BMP (version 3 header).
$C -size 40x30 gradient:red-blue -define bmp:format=bmp3 -type TrueColor BMP3:rgb24.bmp
# 100 x 100 black-and-white checker, 1-bit BMP.
$C -size 100x100 pattern:checkerboard -monochrome -define bmp:format=bmp3 -type Bilevel BMP3:bw100.bmp
# A JPEG file under a BMP name: the BMP reader refuses it.
$C rgb24.bmp -quality 90 JPG:jpeg_named.bmp
# A file no reader takes (the open filter offers .avi).
printf 'RIFF\0\0\0\0AVI LIST' > clip.avi
