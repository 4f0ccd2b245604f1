#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The paths that use every core, whole process (start, read, work, write),
# against their peers, on all cores and pinned to one core (taskset -c 0):
#   - a 3840 x 2160 desktop captured to PNG: scrot and maim (Xvfb);
#   - a 3840 x 2160 screenshot-like picture saved as PNG: Pillow, vips pngsave
#     (ours at its default level 5 and at the peers' level 6);
#   - a 3840 x 2160 LZW + predictor TIFF to PPM: ImageMagick, vips copy;
#   - Lanczos3 3840 x 2160 -> 1920 x 1080: vips resize;
#   - a 30-degree antialiased rotation of 1920 x 1080: vips rotate.
# Files live on /dev/shm (or TMPDIR), so the figures are the programs' own
# work. The tools take turns, RUNS rounds (default 7); the median counts.
#   bench/parallel_vs_peers.sh [path/to/snapvane-cli] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/src/cli/snapvane-cli}"
runs="${2:-7}"
[ -x "$cli" ] || { echo "no snapvane-cli at $cli (build it first)" >&2; exit 2; }
for tool in Xvfb scrot maim vips /usr/bin/convert /usr/bin/python3 taskset; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup-deps.sh installs it)" >&2; exit 2; }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "missing Pillow (python3-pil)" >&2; exit 2; }

base="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work="$(mktemp -d "$base/snapvane-bench.XXXXXX")"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The screenshot-like picture: panels, text, a gradient strip, a noisy photo.
/usr/bin/python3 - "$work/shot.ppm" <<'PY'
import random, sys
from PIL import Image, ImageDraw
random.seed(3)
w, h = 3840, 2160
im = Image.new("RGB", (w, h), (238, 238, 238))
d = ImageDraw.Draw(im)
d.rectangle((0, 0, w, 28), fill=(50, 54, 62))
for y in range(40, h, 22):
    for x in range(0, w - 300, 330):
        d.text((x + 10, y), "Edit  View  Image  Colors %d" % (x * y % 9973), fill=(25, 25, 35))
d.rectangle((600, 400, 2000, 1300), fill=(34, 96, 170))
for x in range(2200, 3700):
    d.line((x, 200, x, 900), fill=(x % 256, (x * 3) % 256, 140))
px = im.load()
for y in range(1300, 1900):
    for x in range(2400, 3200):
        px[x, y] = (random.randrange(256), random.randrange(256), random.randrange(256))
im.save(sys.argv[1])
PY
/usr/bin/convert "$work/shot.ppm" -resize 1920x1080 "$work/hd.ppm"
/usr/bin/convert "$work/shot.ppm" -compress LZW -define tiff:predictor=2 "$work/lzw.tif"

for n in $(seq 150 250); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
done
# -noreset: the server keeps the root's picture when its last client leaves
# (without it the screen goes back to black after `display` exits, and the
# capture race measured a flat black desktop).
Xvfb ":$n" -screen 0 3840x2160x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# Something to capture: the picture as the root window's background.
/usr/bin/display -window root "$work/shot.ppm" 2>/dev/null || true
"$cli" capture desktop -o "$work/check.png" >/dev/null 2>&1
/usr/bin/python3 -c "import sys; from PIL import Image; sys.exit(Image.open(sys.argv[1]).getcolors(2) is not None)" "$work/check.png" ||
  { echo "the desktop did not show the picture" >&2; exit 1; }

now_ns() { date +%s%N; }
# median FILE: the median of the numbers in FILE (one a line).
median() { sort -n "$1" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# race NAME PIN CMD...|CMD...: every command RUNS times, taking turns;
# prints each median in ms and its ratio to the first (ours).
race() {
  local name="$1" pin="$2"
  shift 2
  local cmds=("$@") i r t0 t1
  for i in "${!cmds[@]}"; do : >"$work/t$i"; done
  for r in $(seq 0 "$runs"); do  # round 0 warms the caches and is not counted
    for i in "${!cmds[@]}"; do
      t0=$(now_ns)
      if [ -n "$pin" ]; then taskset -c 0 sh -c "${cmds[$i]}" >/dev/null 2>&1; else sh -c "${cmds[$i]}" >/dev/null 2>&1; fi ||
        { echo "failed: ${cmds[$i]}" >&2; exit 1; }
      t1=$(now_ns)
      [ "$r" -gt 0 ] && echo $(((t1 - t0) / 1000)) >>"$work/t$i"
    done
  done
  local ours
  ours=$(median "$work/t0")
  printf '%s%s\n' "$name" "${pin:+ (one core)}"
  for i in "${!cmds[@]}"; do
    local m
    m=$(median "$work/t$i")
    awk -v m="$m" -v o="$ours" -v c="${cmds[$i]}" 'BEGIN {printf "  %8.1f ms  ours/this %.2f  %s\n", m / 1000, o / m, c}'
  done
}

W="$work"
for pin in "" 1; do
  race "desktop 3840x2160 to PNG" "$pin" \
    "$cli capture desktop -o $W/ours.png" "scrot -o $W/scrot.png" "maim $W/maim.png"
  race "PNG save of a 3840x2160 screenshot-like picture" "$pin" \
    "$cli convert $W/shot.ppm $W/ours.png" \
    "$cli convert $W/shot.ppm $W/ours6.png --set PNG_Compression=6" \
    "/usr/bin/python3 -c \"from PIL import Image; Image.open('$W/shot.ppm').save('$W/pil.png')\"" \
    "vips pngsave $W/shot.ppm $W/vips.png"
  race "LZW + predictor TIFF 3840x2160 to PPM" "$pin" \
    "$cli convert $W/lzw.tif $W/ours.ppm" "/usr/bin/convert $W/lzw.tif $W/im.ppm" "vips copy $W/lzw.tif $W/vips.ppm"
  race "Lanczos3 3840x2160 to 1920x1080" "$pin" \
    "$cli convert $W/shot.ppm $W/ours.ppm --op resample=1920,1080,Lanczos3" \
    "vips resize $W/shot.ppm $W/vips.ppm 0.5 --kernel lanczos3"
  race "30-degree antialiased rotation of 1920x1080" "$pin" \
    "$cli convert $W/hd.ppm $W/ours.ppm --op rotate=30,1" "vips rotate $W/hd.ppm $W/vips.ppm 30"
done
echo "PNG sizes: ours $(stat -c %s "$W/ours.png") (level 5), $(stat -c %s "$W/ours6.png") (level 6); Pillow $(stat -c %s "$W/pil.png"); vips $(stat -c %s "$W/vips.png")"
