#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# JPEG load / save and PNG save of the same 3840 x 2160 image, in one run:
#   JPEG load:  our ReadJPEGStream   vs  djpeg (libjpeg-turbo-progs) on the same file
#   JPEG save:  our WriteJPEGStream  vs  cjpeg -quality 90 on the same pixels
#   PNG save:   our WritePNGStream, level 6  vs  Pillow save(compress_level=6)
#               and ImageMagick convert -quality 65 (level 6, adaptive filter)
# and, as the baseline of what our layer adds, the same JPEG work through
# libjpeg called directly in the benchmark process.
# The JPEG file that is loaded is the one cjpeg made (quality 90). Peer
# command times are wall-clock medians of whole commands (process start,
# reading and writing included); ImageMagick's PNG time is the command
# minus the same command without the PNG write. Pillow is timed in-process
# (save only). Ours: Google Benchmark medians.
#   bench/jpegpng_vs_peers.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${RUNS:-9}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
bench="$build/bench/bench_jpegpng"
"$bench" --write-ppm "$tmp/in.ppm"
cjpeg -quality 90 -outfile "$tmp/in.jpg" "$tmp/in.ppm"

ours() {  # median real time in ms of one of our benchmarks
  "$bench" --jpeg "$tmp/in.jpg" --out "$tmp" --benchmark_filter="^$1/real_time\$" --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ {print $4}'
}
median_ms() {  # median wall time in ms of a command, over $runs runs
  local t=()
  for _ in $(seq "$runs"); do
    local s e
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'
}
ratio() { awk -v o="$1" -v p="$2" 'BEGIN {printf "%.2f", o / p}'; }

ours_load=$(ours BM_JPEGLoad)
direct_load=$(ours BM_LibjpegDirectLoad)
djpeg_ms=$(median_ms djpeg -outfile /dev/null "$tmp/in.jpg")
ours_save=$(ours BM_JPEGSave)
direct_save=$(ours BM_LibjpegDirectSave)
cjpeg_ms=$(median_ms cjpeg -quality 90 -outfile "$tmp/peer.jpg" "$tmp/in.ppm")
ours_png0=$(ours BM_PNGSave/0)
png0_bytes=$(stat -c %s "$tmp/bench_jpegpng_save.png")
ours_png2=$(ours BM_PNGSave/2)
png2_bytes=$(stat -c %s "$tmp/bench_jpegpng_save.png")
pil_ms=$(/usr/bin/python3 - "$tmp" "$runs" <<'PY'
import os, statistics, sys, time
from PIL import Image
tmp, runs = sys.argv[1], int(sys.argv[2])
im = Image.open(os.path.join(tmp, "in.ppm")); im.load()
t = []
for _ in range(runs):
    s = time.perf_counter(); im.save(os.path.join(tmp, "pil.png"), compress_level=6); t.append(time.perf_counter() - s)
print("%.3f" % (statistics.median(t) * 1000))
PY
)
im_with=$(median_ms /usr/bin/convert "$tmp/in.ppm" -quality 65 "$tmp/im.png")
im_without=$(median_ms /usr/bin/convert "$tmp/in.ppm" null:)
im_ms=$(awk -v a="$im_with" -v b="$im_without" 'BEGIN {printf "%.3f", a - b}')
size() { stat -c %s "$1"; }

echo "3840x2160, medians of $runs runs"
echo "JPEG load (cjpeg's quality-90 file, $(size "$tmp/in.jpg") bytes)"
echo "  Snapvane ReadJPEGStream: ${ours_load} ms"
echo "  djpeg:                   ${djpeg_ms} ms (whole command)"
echo "  libjpeg called directly: ${direct_load} ms (same process, no Snapvane layer)"
echo "  ratio Snapvane / djpeg:  $(ratio "$ours_load" "$djpeg_ms")"
echo "  ratio Snapvane / direct: $(ratio "$ours_load" "$direct_load")"
echo "JPEG save, quality 90"
echo "  Snapvane WriteJPEGStream: ${ours_save} ms"
echo "  cjpeg:                    ${cjpeg_ms} ms (whole command, PPM read included)"
echo "  libjpeg called directly:  ${direct_save} ms (same process, no Snapvane layer)"
echo "  ratio Snapvane / cjpeg:   $(ratio "$ours_save" "$cjpeg_ms")"
echo "  ratio Snapvane / direct:  $(ratio "$ours_save" "$direct_save")"
echo "PNG save, zlib level 6"
echo "  Snapvane WritePNGStream, filter none:  ${ours_png0} ms (${png0_bytes} bytes)"
echo "  Snapvane WritePNGStream, filter Paeth: ${ours_png2} ms (${png2_bytes} bytes)"
echo "  Pillow save(compress_level=6):         ${pil_ms} ms ($(size "$tmp/pil.png") bytes)"
echo "  ImageMagick -quality 65:               ${im_ms} ms (${im_with} - ${im_without} ms; $(size "$tmp/im.png") bytes)"
echo "  ratio Snapvane (none) / Pillow:        $(ratio "$ours_png0" "$pil_ms")"
echo "  ratio Snapvane (Paeth) / Pillow:       $(ratio "$ours_png2" "$pil_ms")"
echo "  ratio Snapvane (none) / ImageMagick:   $(ratio "$ours_png0" "$im_ms")"
