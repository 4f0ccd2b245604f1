#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# GIF LZW encode and decode of a 1920 x 1080 screenshot-like index buffer,
# Snapvane against giflib, in one run; prints the ratios.
#   bench/giflzw_vs_giflib.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
csv=$("$build/bench/bench_giflzw" --benchmark_repetitions="${RUNS:-10}" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)
med() { echo "$csv" | awk -F, -v n="\"BM_$1/real_time_median\"" '$1 == n {print $4}'; }
for op in Encode Decode; do
  ours=$(med "Snapvane$op"); peer=$(med "Giflib$op")
  awk -v o="$ours" -v p="$peer" -v op="$op" \
    'BEGIN {printf "LZW %s 1920x1080: Snapvane %.2f ms, giflib %.2f ms, ratio %.2f\n", op, o, p, o / p}'
done
