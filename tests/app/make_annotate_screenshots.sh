#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/annotate-*.png: runs the session in which xdotool works every
# annotation tool on the real window and keeps the window after each tool.
#   tests/app/make_annotate_screenshots.sh <build folder> [:display]
# Without a display it starts a private Xvfb with openbox and ends exactly
# those two again.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
if [ -n "${2:-}" ]; then
  export DISPLAY="$2"
else
  for n in $(seq 170 190); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  wm=""
  trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
fi
QT_QPA_PLATFORM=xcb SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" \
  --gtest_filter='AnnotateTest.XdotoolDrawsWithEveryToolOnTheRealWindow'
ls "$root"/docs/annotate-*.png
