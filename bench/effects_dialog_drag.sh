#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Responsiveness of the effects dialog: xdotool drags the Wave amplitude
# slider across its range on a 3840 x 2160 page; prints the largest gap
# between processed input events and the preview latency.
#   bench/effects_dialog_drag.sh [build-dir] [steps] [ms between moves]
# Without a display it starts a private Xvfb with openbox and ends exactly
# those two again.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ -z "${DISPLAY:-}" ]; then
  source scripts/private-display.sh
  private_display 1280x1024 200 230
fi
QT_QPA_PLATFORM=xcb "$build/bench/effects_dialog_drag" "${2:-200}" "${3:-8}"
