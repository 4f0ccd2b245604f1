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
source "$root/scripts/private-display.sh"
private_display 1280x1024 160 180
export QT_QPA_PLATFORM=xcb
SNAPVANE_SCREENSHOT_DIR="$root/docs" "$build/tests/app_tests" \
  --gtest_filter='SaveParamsPages.*:FileProcess.*'
echo "wrote $root/docs/save-*.png and $root/docs/open-*.png"
