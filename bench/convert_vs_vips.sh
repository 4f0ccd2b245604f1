#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process conversion of one 3840 x 2160 PPM to PPM and to BMP:
# snapvane-cli convert against vips copy on the same input, the two taking
# turns run by run. Prints the median wall time of each and their ratio.
#   bench/convert_vs_vips.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-11}"
cli="$build/src/cli/snapvane-cli"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
convert -size 3840x2160 gradient:red-blue -depth 8 "$tmp/in.ppm"

ms() {  # wall milliseconds of one run of a command
  local s e
  s=$(date +%s%N)
  "$@" >/dev/null 2>&1
  e=$(date +%s%N)
  echo $(((e - s) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'; }

for ext in ppm bmp; do
  ours=() theirs=()
  "$cli" convert "$tmp/in.ppm" "$tmp/warm.$ext" && vips copy "$tmp/in.ppm" "$tmp/warm.$ext"
  for _ in $(seq "$runs"); do
    ours+=("$(ms "$cli" convert "$tmp/in.ppm" "$tmp/ours.$ext")")
    theirs+=("$(ms vips copy "$tmp/in.ppm" "$tmp/vips.$ext")")
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  v=$(printf '%s\n' "${theirs[@]}" | median)
  echo "3840x2160 PPM to ${ext^^} (median of $runs)"
  echo "  snapvane-cli convert: ${o} ms"
  echo "  vips copy:            ${v} ms"
  awk -v o="$o" -v v="$v" 'BEGIN {printf "  ratio Snapvane / vips: %.2f\n", o / v}'
done
