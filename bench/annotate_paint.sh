#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Paint times of the annotation layer: a 3840 x 2160 page with 200 objects
# at 100 % zoom on a screen of the same size: frames of drawing a rectangle,
# dragging a rectangle, a pixelate box and a spotlight, moving by the arrow
# keys, and whole-view repaints (median, 90th percentile and largest per
# scenario).
#   bench/annotate_paint.sh [build-dir] [frames]
# Without a display it starts a private Xvfb with openbox and ends exactly
# those two again.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ -z "${DISPLAY:-}" ]; then
  source scripts/private-display.sh
  private_display 3840x2160 200 230
fi
QT_QPA_PLATFORM=xcb "$build/bench/annotate_paint" "${2:-120}"
