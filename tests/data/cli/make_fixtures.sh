#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fixtures of the command-line tests, made with ImageMagick 6.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
# 8 x 6 24-bit Windows version 3 BMP: a red-to-blue gradient with a green
# pixel so that mirrors and rotations are told apart.
$IM -size 8x6 gradient:red-blue -fill lime -draw 'point 1,0' -type truecolor BMP3:small.bmp
