#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/image-*.png and docs/colors-menu.png: the Image and Colors
# menus and the resize, rotate and black-and-white dialogs of the scripted
# image session (capture, Resize Image to half with Lanczos3, Rotate 30
# degrees antialiased, GrayScale, 16 Color, Black & White ordered, Undo,
# Save As PNG), on a private Xvfb with openbox.
#   tests/app/make_image_screenshots.sh <build folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
for n in $(seq 160 180); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" --gtest_filter='ImageProcess.*'
echo "wrote $root/docs/image-*.png and $root/docs/colors-menu.png"
