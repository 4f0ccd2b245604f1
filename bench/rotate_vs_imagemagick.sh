#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rotation by 30 degrees of the same 1920 x 1080 image: our RotateImage
# (antialiased three-shear rotation) against ImageMagick's -rotate 30, in one
# run. ImageMagick's time is the command with the rotation minus the same
# command without it (read and discard), so only the rotation is compared.
#   bench/rotate_vs_imagemagick.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-10}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_rotate" --write-ppm "$tmp/in.ppm"

ours_ms=$("$build/bench/bench_rotate" --benchmark_filter=BM_RotateImage30Antialiased \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {print $3}')

im_median() {  # median wall time in ms of a command, over $runs runs
  local t=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'
}
convert=/usr/bin/convert
with=$(im_median "$convert" "$tmp/in.ppm" -background white -rotate 30 null:)
without=$(im_median "$convert" "$tmp/in.ppm" null:)
im_ms=$(awk -v a="$with" -v b="$without" 'BEGIN {printf "%.3f", a - b}')
echo "RotateImage 1920x1080 by 30 degrees, antialiased"
echo "  Snapvane:    ${ours_ms} ms (median of $runs)"
echo "  ImageMagick: ${im_ms} ms (${with} ms with rotation - ${without} ms without, medians of $runs)"
awk -v o="$ours_ms" -v i="$im_ms" 'BEGIN {printf "  ratio Snapvane / ImageMagick: %.2f\n", o / i}'
