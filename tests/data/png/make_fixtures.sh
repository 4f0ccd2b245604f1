#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the PNG fixtures with independent encoders (Pillow, ImageMagick) in
# every colour type and bit depth, and their reference decodes (*.ref, by
# ImageMagick at 16 bits per sample, RGBA).
#   tests/data/png/make_fixtures.sh
# A .ref file is a text line "SVREF width height channels bits" followed by
# the raw samples, R G B A, row by row from the top, 16-bit big-endian.
# ImageMagick files leave out gAMA/cHRM, so alpha is composited linearly.
set -euo pipefail
cd "$(dirname "$0")"
exec /usr/bin/python3 make_fixtures.py
