#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli convert --op filter / morph / wave / lens / bump / fft on small
# images made here by ImageMagick; morphology compared with ImageMagick's
# own erosion, identities compared pixel for pixel.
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
  $IM -size 9x7 xc:white -fill black -draw 'point 4 3' -type truecolor "$P$T/dot.$ext"
  if "$CLI" convert "$T/dot.$ext" "$T/probe.$ext" 2>"$T/err"; then E=$ext; break; fi
done
[ -n "$E" ] || skip "no BMP or PCX codec built ($(cat "$T/err"))"
mk() {  # mk NAME IM-ARGS...: a 24-bit picture
  local name="$1"; shift
  $IM "$@" -type truecolor "$P$T/$name.$E"
}
mk pic -size 24x16 plasma:fractal -seed 3

same_pixels() {  # A B [fuzz]
  local n
  n=$("${IM%convert}compare" -metric AE ${3:+-fuzz "$3"} "$1" "$2" null: 2>&1) || true
  [ "$n" = "0" ] || fail "$1 and $2 differ in $n pixels"
}
run() { "$CLI" convert "$@" || fail "convert $*"; }

# Morphology: maximum removes the dot, minimum grows it like ImageMagick's erosion.
mk white -size 9x7 xc:white
run "$T/dot.$E" "$T/max.$E" --op morph=0,1
same_pixels "$T/white.$E" "$T/max.$E"
run "$T/dot.$E" "$T/min.$E" --op morph=minimum,1
mk erode "$T/dot.$E" -morphology Erode Square:1
same_pixels "$T/erode.$E" "$T/min.$E"
run "$T/dot.$E" "$T/open.$E" --op morph=2,1
same_pixels "$T/dot.$E" "$T/open.$E"

# User filter: "Edges" on a uniform image is black; the "None" kernel is an identity.
mk uniform -size 9x7 xc:'#C85A0D'
mk black -size 9x7 xc:black
run "$T/uniform.$E" "$T/edges.$E" --op filter=Edges
same_pixels "$T/black.$E" "$T/edges.$E"
run "$T/pic.$E" "$T/none.$E" --op filter=0,0,0,0,1,0,0,0,0,0 --op filter=none
same_pixels "$T/pic.$E" "$T/none.$E"

# Identities of the distortions: amplitude 0, refraction index 1, Q = 100.
run "$T/pic.$E" "$T/id.$E" --op wave=0,10,0 --op lens=12,8,10,10,0 --op bump=12,8,6,6,FFFFFF,100
same_pixels "$T/pic.$E" "$T/id.$E"
run "$T/pic.$E" "$T/wave.$E" --op wave=3,5,90,1
run "$T/pic.$E" "$T/lens.$E" --op lens=12,8,12,12,7

# FFT without clearing gives the picture back, each channel stretched to
# 0..255 (the white and black dot image is already stretched), up to 1 level.
run "$T/dot.$E" "$T/fft.$E" --op fft=0
same_pixels "$T/dot.$E" "$T/fft.$E" 1%
run "$T/pic.$E" "$T/fftg.$E" --op fft=1,14,14,18,18

# Bad arguments are usage errors (exit status 2).
for op in morph=0,65 morph=4,1 filter=Sharpen filter=1,2,3 wave=1,2 wave=1,2,360 lens=1,2,3 bump=1,2,3,4,zz,5 \
  fft=1,2,3; do
  "$CLI" convert "$T/dot.$E" "$T/bad.$E" --op "$op" 2>/dev/null
  [ $? -eq 2 ] || fail "--op $op was not refused as a usage error"
done
echo "ok"
