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
for n in $(seq 140 160); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$n"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/snapvane-test-bus \
  SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" \
  --gtest_filter='TrayProcess.XEmbed*'
ls "$root"/docs/tray-*.png
