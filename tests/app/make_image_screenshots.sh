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
source "$root/scripts/private-display.sh"
private_display 1280x1024 160 180
export QT_QPA_PLATFORM=xcb
SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" --gtest_filter='ImageProcess.*'
echo "wrote $root/docs/image-*.png and $root/docs/colors-menu.png"
