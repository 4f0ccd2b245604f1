#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the JPEG fixtures with independent encoders (libjpeg-turbo's cjpeg,
# ImageMagick, Pillow) and their reference decodes (*.ref, by ImageMagick).
#   tests/data/jpeg/make_fixtures.sh
# A .ref file is a text line "SVREF width height channels bits" followed by
# the raw 8-bit samples R G B, row by row from the top.
set -euo pipefail
cd "$(dirname "$0")"
exec /usr/bin/python3 make_fixtures.py
