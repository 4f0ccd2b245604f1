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
  for n in $(seq 200 230); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 3840x2160x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  wm=""
  trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
fi
QT_QPA_PLATFORM=xcb "$build/bench/annotate_paint" "${2:-120}"
