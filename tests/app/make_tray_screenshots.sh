#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/tray-*.png: runs the scripted tray session of the process tests
# (trayer as the tray, the real program) on a private Xvfb with openbox and
# saves the screen at each step: the tray menu while the window shows, the
# window hidden to the tray, the tray menu while it is hidden.
#   tests/app/make_tray_screenshots.sh <build folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
source "$root/scripts/private-display.sh"
private_display 1024x600 140 160
QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/snapvane-test-bus \
  SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" \
  --gtest_filter='TrayProcess.XEmbed*'
ls "$root"/docs/tray-*.png
