#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/main-window.png: runs the scripted user run of the process
# tests on a private Xvfb with openbox and saves the main window.
#   tests/app/make_screenshot.sh <build folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
for n in $(seq 140 160); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$n"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
SNAPVANE_SCREENSHOT="$root/docs/main-window.png" "$build/tests/app_tests" \
  --gtest_filter='ProcessTest.ScriptedUserRun*'
echo "wrote $root/docs/main-window.png"
