#!/usr/bin/env bash
# TIFF LZW (predictor 2, 1920 x 1080 RGB) and Group 4 (2480 x 3508 page)
# encode and decode, Snapvane against libtiff, in one run; prints ratios.
#   bench/tiff_vs_libtiff.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
csv=$("$build/bench/bench_tiff" --benchmark_repetitions="${RUNS:-7}" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)
med() { echo "$csv" | awk -F, -v n="\"BM_$1_median\"" '$1 == n {print $4}'; }
for op in LZWEncode LZWDecode G4Encode G4Decode; do
  ours=$(med "Snapvane$op"); peer=$(med "Libtiff$op")
  awk -v o="$ours" -v p="$peer" -v op="$op" \
    'BEGIN {printf "%s: Snapvane %.2f ms, libtiff %.2f ms, ratio %.2f\n", op, o, p, o / p}'
done
