#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Resampling 3840 x 2160 -> 1920 x 1080 with Lanczos3 and with Triangle:
# our ResampleImage against ImageMagick (-filter Lanczos / Triangle -resize)
# and Pillow (Image.resize with LANCZOS / BILINEAR), all on the same pixels,
# in one run.
#   bench/resample_vs_peers.sh [build-dir]
# Snapvane: median of RUNS repetitions of the whole operation (result
# buffer, both passes, copy back), on all cores and on one thread.
# Pillow: the resize call alone, timed inside Python (median of RUNS).
# ImageMagick: median wall time of the command with the resize, raw and net
# of the same command without it (read and discard).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-9}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
bench="$build/bench/bench_resample"
"$bench" --write-ppm "$tmp/in.ppm"

ours() {  # median ms of one benchmark
  "$bench" --benchmark_filter="^$1/" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ {printf "%.1f", $3}'
}

pillow() {  # median ms of Image.resize inside Python
  /usr/bin/python3 - "$tmp/in.ppm" "$1" "$runs" <<'EOF'
import sys, time
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
f = {"LANCZOS": Image.LANCZOS, "BILINEAR": Image.BILINEAR}[sys.argv[2]]
t = []
for _ in range(int(sys.argv[3])):
    s = time.perf_counter(); im.resize((1920, 1080), f); t.append(time.perf_counter() - s)
t.sort()
print("%.1f" % (t[len(t) // 2] * 1000))
EOF
}

im_median() {  # median wall time in ms of a command
  local t=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

convert=/usr/bin/convert
read_ms=$(im_median "$convert" "$tmp/in.ppm" null:)
echo "ResampleImage 3840x2160 -> 1920x1080 ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg), medians of $runs)"
for pair in "Lanczos3:Lanczos:LANCZOS" "Triangle:Triangle:BILINEAR"; do
  IFS=: read -r ours_name im_filter pil_filter <<<"$pair"
  o=$(ours "BM_Resample${ours_name}")
  o1=$(ours "BM_Resample${ours_name}OneThread")
  p=$(pillow "$pil_filter")
  raw=$(im_median "$convert" "$tmp/in.ppm" -filter "$im_filter" -resize '1920x1080!' null:)
  net=$(awk -v a="$raw" -v b="$read_ms" 'BEGIN {printf "%.1f", a - b}')
  echo "$ours_name:"
  echo "  Snapvane:    $o ms all cores, $o1 ms one thread"
  echo "  Pillow:      $p ms (resize $pil_filter)"
  echo "  ImageMagick: $raw ms raw, $net ms net of reading ($read_ms ms) (-filter $im_filter)"
  awk -v o="$o" -v o1="$o1" -v p="$p" -v r="$raw" -v n="$net" 'BEGIN {
    printf "  ratio Snapvane / Pillow:           %.2f (one thread %.2f)\n", o / p, o1 / p
    printf "  ratio Snapvane / ImageMagick raw:  %.2f (one thread %.2f)\n", o / r, o1 / r
    if (n > 0) printf "  ratio Snapvane / ImageMagick net:  %.2f (one thread %.2f)\n", o / n, o1 / n
  }'
done
