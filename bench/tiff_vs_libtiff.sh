#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# TIFF LZW (predictor 2, 1920 x 1080 RGB) and Group 4 (2480 x 3508 page)
# encode and decode, Snapvane against libtiff, in one run; prints ratios.
#   bench/tiff_vs_libtiff.sh [build-dir]      (RUNS=n repetitions, default 7)
# The repetitions of both sides are interleaved in random order, so a load
# change on a shared machine hits both alike; the ratio is given of the
# medians and of the fastest repetitions.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
csv=$("$build/bench/bench_tiff" --benchmark_repetitions="${RUNS:-7}" --benchmark_enable_random_interleaving=true \
  --benchmark_format=csv 2>/dev/null)
med() { echo "$csv" | awk -F, -v n="\"BM_$1_median\"" '$1 == n {print $4}'; }
fastest() { echo "$csv" | awk -F, -v n="\"BM_$1\"" '$1 == n && (m == "" || $4 < m) {m = $4} END {print m}'; }
for op in LZWEncode LZWDecode G4Encode G4Decode; do
  ours=$(med "Snapvane$op"); peer=$(med "Libtiff$op")
  oursMin=$(fastest "Snapvane$op"); peerMin=$(fastest "Libtiff$op")
  awk -v o="$ours" -v p="$peer" -v om="$oursMin" -v pm="$peerMin" -v op="$op" \
    'BEGIN {printf "%s: Snapvane %.2f ms, libtiff %.2f ms, ratio %.2f (fastest runs %.2f / %.2f ms, ratio %.2f)\n",
            op, o, p, o / p, om, pm, om / pm}'
done
