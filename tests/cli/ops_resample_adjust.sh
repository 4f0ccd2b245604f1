#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli convert --op resample / contrast / rgb / hsl / hsv /
# threshold / levels / equalize on small images made here by ImageMagick;
# the plain stretch compared with ImageMagick's -sample, the adjustments
# with pictures of the expected colours.
#   $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
IM=/usr/bin/convert
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../skip.sh"
[ -x "$IM" ] || skip "ImageMagick not installed"

# The images go through the first lossless 24-bit format the build reads
# and writes (BMP, else PCX).
E=""
for ext in bmp pcx; do
  P=""; [ $ext = bmp ] && P="BMP3:"
  $IM -size 4x4 xc:white -type truecolor "$P$T/probe_in.$ext"
  if "$CLI" convert "$T/probe_in.$ext" "$T/probe.$ext" 2>"$T/err"; then E=$ext; break; fi
done
[ -n "$E" ] || skip "no BMP or PCX codec built ($(cat "$T/err"))"
mk() {  # mk NAME IM-ARGS...: a 24-bit picture
  local name="$1"; shift
  $IM "$@" -type truecolor "$P$T/$name.$E"
}
same_pixels() {  # A B
  local n
  n=$("${IM%convert}compare" -metric AE "$1" "$2" null: 2>&1) || true
  [ "$n" = "0" ] || fail "$1 and $2 differ in $n pixels"
}
run() { "$CLI" convert "$@" || fail "convert $*"; }
size_is() {  # FILE WxH
  local s
  s=$($IM "$1" -format '%wx%h' info:)
  [ "$s" = "$2" ] || fail "$1 is $s, not $2"
}

mk pic -size 24x16 plasma:fractal -seed 5

# Triangle at the same size is the identity; "None" doubling is ImageMagick's
# pixel replication; a negative height keeps the aspect.
run "$T/pic.$E" "$T/same.$E" --op resample=24,16,Triangle
same_pixels "$T/pic.$E" "$T/same.$E"
run "$T/pic.$E" "$T/double.$E" --op resample=48,32,0
mk sample "$T/pic.$E" -sample 200%
same_pixels "$T/sample.$E" "$T/double.$E"
run "$T/pic.$E" "$T/aspect.$E" --op resample=12,-1,Lanczos3
size_is "$T/aspect.$E" 12x8

# Contrast -100: one colour, the mean.
run "$T/pic.$E" "$T/flat.$E" --op contrast=-100
n=$($IM "$T/flat.$E" -format '%k' info:)
[ "$n" = "1" ] || fail "contrast -100 left $n colours"

# Threshold (100, 200) on (50, 150, 250) -> (0, 150, 255); levels up to
# 128 turn 64 into 128; offsets clamp.
mk c -size 3x2 xc:'rgb(50,150,250)'
mk c_thr -size 3x2 xc:'rgb(0,150,255)'
run "$T/c.$E" "$T/thr.$E" --op threshold=100,100,100,200,200,200
same_pixels "$T/c_thr.$E" "$T/thr.$E"
mk g -size 3x2 xc:'rgb(64,64,64)'
mk g_lvl -size 3x2 xc:'rgb(128,128,128)'
run "$T/g.$E" "$T/lvl.$E" --op levels=0,0,0,128,128,128
same_pixels "$T/g_lvl.$E" "$T/lvl.$E"
mk c_rgb -size 3x2 xc:'rgb(100,0,255)'
run "$T/c.$E" "$T/rgb.$E" --op rgb=50,-200,100
same_pixels "$T/c_rgb.$E" "$T/rgb.$E"

# Hue shifts stop at the ends: red stays red.
mk red -size 3x2 xc:'rgb(255,0,0)'
run "$T/red.$E" "$T/hsl.$E" --op hsl=-180,0,0 --op hsv=-180,0,0
same_pixels "$T/red.$E" "$T/hsl.$E"

# Equalize finishes on an image of fewer than 256 pixels, and on a uniform
# one leaves it uniform.
timeout 20 "$CLI" convert "$T/c.$E" "$T/eq.$E" --op equalize || fail "equalize on 6 pixels"
n=$($IM "$T/eq.$E" -format '%k' info:)
[ "$n" = "1" ] || fail "equalize made $n colours of a uniform image"

# Refusals: effects need 24 bits; sizes must leave a pixel; bad numbers.
if "$CLI" convert "$T/pic.$E" "$T/x.$E" --op bw-dither --op contrast=10 2>"$T/err"; then
  fail "contrast on a 1-bit image succeeded"
fi
grep -q "24-bit" "$T/err" || fail "no reason given: $(cat "$T/err")"
for bad in resample=0,10,1 resample=-1,-1,1 resample=10,10,7 resample=1,-1,Bogus contrast=101 \
  hsl=181,0,0 threshold=0,0,0,0,0,256; do
  if "$CLI" convert "$T/pic.$E" "$T/x.$E" --op "$bad" 2>/dev/null; then fail "--op $bad was accepted"; fi
done
if "$CLI" convert "$T/pic.$E" "$T/x.$E" --op resample=1,-1,1 2>"$T/err"; then
  fail "resample to 1 x 0 succeeded"
fi
echo "ok"
