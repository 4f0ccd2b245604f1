#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Morph filters on 1920 x 1080 with window size 1 and 64: the cost must not
# grow with the window (limit: r = 64 under 30 times r = 1). Medians of
# several repetitions; the ratio is printed by the benchmark.
#   bench/morph_window.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-5}"
"$build/bench/bench_filters" --benchmark_filter=BM_Morph --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true
