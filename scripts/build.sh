#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds one build tree.
#   scripts/build.sh [release|sanitize|fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-release}"
jobs="$(nproc)"
case "$kind" in
  release)  dir=build;          flags=() ;;
  sanitize) dir=build-sanitize; flags=(-DSNAPVANE_SANITIZE=ON -DSNAPVANE_BENCH=OFF) ;;
  fuzz)     dir=build-fuzz;     flags=(-DSNAPVANE_FUZZ=ON -DSNAPVANE_GUI=OFF -DBUILD_TESTING=OFF -DSNAPVANE_BENCH=OFF
                                      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DSNAPVANE_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
