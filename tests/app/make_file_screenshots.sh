#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/save-*.png and docs/open-*.png: every page of the
# save-parameter dialog, and the dialogs of the scripted file session
# (capture, Save, Save As a 256-colour PNG, Open, Properties) and a WMF and an
# EMF opened as pages (docs/open-metafiles.png), on a private
# Xvfb with openbox.
#   tests/app/make_file_screenshots.sh <build folder>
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
SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" \
  --gtest_filter='SaveParamsPages.*:FileProcess.*'
echo "wrote $root/docs/save-*.png and $root/docs/open-*.png"
