#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/effects-*.png: runs the effects dialog test that shows every
# page with a setting of its own and keeps a screenshot of each page.
#   tests/app/make_effects_screenshots.sh <build folder> [:display]
# Without a display it starts a private Xvfb with openbox and ends exactly
# those two again.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
if [ -n "${2:-}" ]; then
  export DISPLAY="$2"
else
  source "$root/scripts/private-display.sh"
  private_display 1280x1024 170 190
fi
QT_QPA_PLATFORM=xcb SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" \
  --gtest_filter='EffectsDialogFrame.EveryPageShowsAPreviewOfItsSetting'
ls "$root"/docs/effects-*.png
