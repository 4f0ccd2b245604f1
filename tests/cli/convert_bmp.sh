#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli info / convert on a small BMP made by ImageMagick
# (tests/data/cli/make_fixtures.sh); results compared with ImageMagick's own
# transforms when it is installed.  $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
SRC="$2/tests/data/cli/small.bmp"
IM=/usr/bin/convert
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../skip.sh"
[ -x "$IM" ] || skip "ImageMagick not installed"

if ! "$CLI" info "$SRC" >"$T/info" 2>"$T/err"; then
  if grep -qF "no reader for BMP" "$T/err"; then skip "BMP reader not built"; fi
  fail "info: $(cat "$T/err")"
fi
for line in "Detected type: 5 (Windows Bitmap)" "Extension: agrees with the content" "Width: 8" "Height: 6" \
  "Description: Windows Bitmap (BMP)" "BMP_Compression: 0 (UNCOMPRESSED)" "JPEG_Quality: 50"; do
  grep -qxF -- "$line" "$T/info" || grep -qF -- "$line" "$T/info" || fail "info lacks \"$line\""
done

# same_pixels A B: identical pixels by ImageMagick's count of differing pixels.
same_pixels() {
  local n
  n=$("${IM%convert}compare" -metric AE "$1" "$2" null: 2>&1) || true
  [ "$n" = "0" ] || fail "$1 and $2 differ in $n pixels"
}

"$CLI" convert "$SRC" "$T/copy.bmp" || fail "plain convert failed"
[ -x "$IM" ] && same_pixels "$SRC" "$T/copy.bmp"

"$CLI" convert "$SRC" "$T/ops.bmp" --op mirror=h --op rotate=90 --op crop=1,2,5,7 || fail "convert with ops failed"
"$CLI" info "$T/ops.bmp" | grep -qxF "Width: 4" || fail "crop width"
"$CLI" info "$T/ops.bmp" | grep -qxF "Height: 5" || fail "crop height"
if [ -x "$IM" ]; then
  # Our rotation is counter-clockwise; ImageMagick's positive angles are clockwise.
  $IM "$SRC" -flop -rotate -90 -crop 4x5+1+2 +repage -type truecolor BMP3:"$T/ref.bmp"
  same_pixels "$T/ref.bmp" "$T/ops.bmp"
  "$CLI" convert "$SRC" "$T/canvas.bmp" --bg 102030 --op canvas=10,7 || fail "canvas"
  $IM "$SRC" -background '#102030' -extent 10x7 -type truecolor BMP3:"$T/ref2.bmp"
  same_pixels "$T/ref2.bmp" "$T/canvas.bmp"
fi

# Colour operations: count-colors prints the count at its place in the list.
n=$("$CLI" convert "$SRC" "$T/c.bmp" --op count-colors --op bw-threshold=128 --op count-colors) || fail "colour ops"
[ -x "$IM" ] && [ "$(echo "$n" | head -1)" = "$($IM "$SRC" -format %k info:)" ] || [ ! -x "$IM" ] ||
  fail "count-colors printed $(echo "$n" | head -1)"
[ "$(echo "$n" | tail -1)" = "2" ] || fail "count after bw-threshold: $n"
"$CLI" convert "$SRC" "$T/c.bmp" --op reduce=0 2>/dev/null; [ $? -eq 2 ] || fail "reduce=0 accepted"

# --set reaches the writer: an RLE8 BMP holds a palette of at most 256.
if "$CLI" convert "$SRC" "$T/rle.bmp" --set BitsPerSample=8 --set SamplesPerPixel=1 --set BMP_Compression=RLE 2>"$T/err"; then
  "$CLI" info "$T/rle.bmp" | grep -qxF "BMP_Compression: 1 (RLE)" || fail "--set BMP_Compression did not reach the file"
fi

# Every writable format: written by the extension, detected by content, and
# back to BMP with the same pixels (JPEG only by size; GIF through its palette).
for pair in png:8 tif:1 pcx:4 tga:11 ppm:12 gif:2 jpg:3; do
  ext=${pair%%:*} type=${pair##*:}
  if ! "$CLI" convert "$SRC" "$T/all.$ext" 2>"$T/err"; then
    grep -qF "no writer for" "$T/err" && continue
    fail "convert to .$ext: $(cat "$T/err")"
  fi
  "$CLI" info "$T/all.$ext" | grep -qF "Detected type: $type " || fail ".$ext not detected as type $type"
  "$CLI" convert "$T/all.$ext" "$T/back_$ext.bmp" || fail "convert from .$ext"
  "$CLI" info "$T/back_$ext.bmp" | grep -qxF "Width: 8" || fail ".$ext round trip width"
  case $ext in jpg | gif) ;; *) [ -x "$IM" ] && same_pixels "$SRC" "$T/back_$ext.bmp" ;; esac
done

# A BMP under a PNG name: the extension picks the PNG reader, --detect the content.
cp "$SRC" "$T/fake.png"
"$CLI" convert "$T/fake.png" "$T/d.bmp" --detect || fail "--detect did not read the BMP content"
"$CLI" info "$T/fake.png" | grep -qF "Extension: names Portable Network Graphics" || fail "extension mismatch not shown"

# A save that fails halfway (the file-size limit refuses writes past 1 KiB,
# as a full disk would) leaves the previous file byte-identical.
"$CLI" convert "$SRC" "$T/big.bmp" --op canvas=200,200 || fail "canvas 200"
cp "$SRC" "$T/keep.bmp"
( trap '' XFSZ; ulimit -f 2; exec "$CLI" convert "$T/big.bmp" "$T/keep.bmp" ) 2>"$T/err"
st=$?
[ $st -eq 1 ] || fail "a failed save exited $st: $(cat "$T/err")"
cmp -s "$SRC" "$T/keep.bmp" || fail "a failed save changed the previous file"
[ "$(ls -A "$T" | grep -c '^\.keep')" -eq 0 ] || fail "a temporary file was left behind"

# The pixel limit refuses big images with a clear message.
"$CLI" convert "$T/big.bmp" "$T/x.bmp" --max-pixels 1000 2>"$T/err" && fail "--max-pixels did not refuse"
grep -qF "image too large: 200 x 200" "$T/err" || fail "limit message: $(cat "$T/err")"
echo "ok"
