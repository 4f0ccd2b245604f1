#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Colour reduction and counting of the same 1920 x 1080 screenshot-like
# image: our ReduceColors(256), ReduceColors(16) and CountColors against
# ImageMagick's -colors 256, -colors 16 and -format %k, in one run.
# ImageMagick's time is the command with the operation minus the same
# command without it (read and discard), so only the operation is compared.
#   bench/colour_vs_imagemagick.sh [build-dir]
# ONE_CORE=1 pins both programs to one core (taskset -c 0), which compares
# the work done rather than the use of the machine's cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-7}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$build/bench/bench_colour" --write-ppm "$tmp/in.ppm"

pin=()
if [ "${ONE_CORE:-0}" = 1 ]; then pin=(taskset -c 0); fi
csv=$("${pin[@]}" "$build/bench/bench_colour" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)
ours() { echo "$csv" | awk -F, -v n="\"$1/real_time_median\"" '$1 == n {print $3 + 0}'; }

im_median() {  # median wall time in ms of a command, over $runs runs
  local t=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s%N); "${pin[@]}" "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'
}
convert=/usr/bin/convert
read_only=$(im_median "$convert" "$tmp/in.ppm" null:)
echo "1920x1080 screenshot-like image, $("$convert" "$tmp/in.ppm" -format %k info:) colours; medians of $runs runs"
echo "ImageMagick read-and-discard baseline: ${read_only} ms"
row() {  # name, our benchmark, ImageMagick command...
  local name="$1" bench="$2"; shift 2
  local o with im
  o=$(ours "$bench")
  with=$(im_median "$@")
  im=$(awk -v a="$with" -v b="$read_only" 'BEGIN {printf "%.3f", a - b}')
  awk -v n="$name" -v o="$o" -v i="$im" -v w="$with" \
    'BEGIN {printf "%-19s Snapvane %8.2f ms   ImageMagick %8.2f ms (%.2f - baseline)   ratio %.2f\n", n, o, i, w, o / i}'
}
row "ReduceColors(256)" BM_ReduceColors256 "$convert" "$tmp/in.ppm" -colors 256 null:
row "ReduceColors(16)" BM_ReduceColors16 "$convert" "$tmp/in.ppm" -colors 16 null:
row "CountColors" BM_CountColors "$convert" "$tmp/in.ppm" -format %k info:
# ImageMagick dithers by default; without dithering (closer to what we do):
row "  +dither 256" BM_ReduceColors256 "$convert" "$tmp/in.ppm" +dither -colors 256 null:
row "  +dither 16" BM_ReduceColors16 "$convert" "$tmp/in.ppm" +dither -colors 16 null:
