#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli convert --op redact / pixelate / blur / rect / arrow on
# pictures of text made here by ImageMagick: under a box every output is
# the same whatever the text was, every pixelate block is one colour, and
# a redacted JPEG keeps none of its source's metadata blocks.
#   $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
IM=/usr/bin/convert
PY=/usr/bin/python3
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$IM" ] || fail "ImageMagick is not installed (scripts/setup-deps.sh)"
"$PY" -c 'import PIL' 2>/dev/null || fail "Pillow is not installed (scripts/setup-deps.sh)"
run() { "$CLI" convert "$@" || fail "convert $*"; }

# Two captures of different text in the same place.
for n in 1 2; do
  word=$([ $n = 1 ] && echo "SECRET 1234" || echo "PUBLIC 9876")
  $IM -size 240x60 xc:white -fill black -pointsize 24 -annotate +20+40 "$word" -type truecolor "BMP3:$T/text$n.bmp"
done
cmp -s "$T/text1.bmp" "$T/text2.bmp" && fail "the two text pictures are the same"

# A box over the text: every format's file is the same for both texts.
for ext in bmp png tif jpg; do
  for n in 1 2; do run "$T/text$n.bmp" "$T/box$n.$ext" --op redact=10,5,220,50; done
  cmp -s "$T/box1.$ext" "$T/box2.$ext" || fail "$ext: the boxed files differ with the text under the box"
done
# The box is the colour asked for, the rest untouched.
run "$T/text1.bmp" "$T/blue.png" --op redact=10,5,220,50,0000ff
"$PY" - "$T/blue.png" "$T/text1.bmp" <<'PYEOF' || fail "box colour or surroundings wrong"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB"); b = Image.open(sys.argv[2]).convert("RGB")
for y in range(60):
    for x in range(240):
        inside = 10 <= x < 230 and 5 <= y < 55
        want = (0, 0, 255) if inside else b.getpixel((x, y))
        assert a.getpixel((x, y)) == want, (x, y, a.getpixel((x, y)), want)
PYEOF

# Pixelate: every 8 x 8 block of the box (from its corner) is one colour,
# the mean of the block; outside nothing changes.
for ext in bmp png tif; do
  run "$T/text1.bmp" "$T/pix.$ext" --op pixelate=10,5,220,50,8
  "$PY" - "$T/pix.$ext" "$T/text1.bmp" <<'PYEOF' || fail "$ext: pixelate blocks"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB"); src = Image.open(sys.argv[2]).convert("RGB")
for by in range(5, 55, 8):
    for bx in range(10, 230, 8):
        cells = [(x, y) for y in range(by, min(by + 8, 55)) for x in range(bx, min(bx + 8, 230))]
        colours = {a.getpixel(c) for c in cells}
        assert len(colours) == 1, (bx, by, colours)
        n = len(cells)
        mean = tuple((sum(src.getpixel(c)[k] for c in cells) + n // 2) // n for k in range(3))
        assert colours == {mean}, (bx, by, colours, mean)
for y in range(60):
    for x in range(240):
        if not (10 <= x < 230 and 5 <= y < 55):
            assert a.getpixel((x, y)) == src.getpixel((x, y)), (x, y)
PYEOF
done

# Blur: the box changes, the rest does not; blurring the same box of two
# pictures that differ only outside it gives the same box.
run "$T/text1.bmp" "$T/blur.png" --op blur=10,5,220,50,6
$IM "$T/text1.bmp" -fill red -draw "rectangle 0,0 239,3" -type truecolor "BMP3:$T/frame.bmp"
run "$T/frame.bmp" "$T/blur2.png" --op blur=10,5,220,50,6
"$PY" - "$T/blur.png" "$T/blur2.png" "$T/text1.bmp" <<'PYEOF' || fail "blur"
import sys
from PIL import Image
a, b, src = (Image.open(p).convert("RGB") for p in sys.argv[1:4])
inside = [(x, y) for y in range(5, 55) for x in range(10, 230)]
assert all(a.getpixel(c) == b.getpixel(c) for c in inside), "pixels outside leaked into the blur"
assert any(a.getpixel(c) != src.getpixel(c) for c in inside), "nothing blurred"
assert min(min(a.getpixel(c)) for c in inside) > 40, "text still solid black under the blur"
assert all(a.getpixel((x, 58)) == src.getpixel((x, 58)) for x in range(240))
PYEOF

# A JPEG whose APP1 block holds a copy of the picture: a plain conversion
# keeps the block, a redacted one drops it.
$IM -size 64x32 xc:white -fill black -draw "rectangle 8,8 40,20" "$T/plain.jpg"
"$PY" - "$T/plain.jpg" "$T/exif.jpg" <<'PYEOF'
import sys
data = open(sys.argv[1], "rb").read()
payload = b"Exif\0\0" + b"ORIGINAL-PIXELS-" * 20
segment = b"\xff\xe1" + (len(payload) + 2).to_bytes(2, "big") + payload
open(sys.argv[2], "wb").write(data[:2] + segment + data[2:])
PYEOF
run "$T/exif.jpg" "$T/kept.jpg"
grep -q "ORIGINAL-PIXELS" "$T/kept.jpg" || fail "the plain conversion lost the APP1 block (check is blind)"
for op in redact=0,0,64,32 pixelate=0,0,64,32,16 blur=0,0,64,32,4; do
  run "$T/exif.jpg" "$T/red.jpg" --op "$op"
  grep -q "ORIGINAL-PIXELS" "$T/red.jpg" && fail "--op $op kept the source's APP1 block"
done

# A 1-bit picture is widened for pixelate; the box stays 1-bit.
$IM -size 16x16 pattern:checkerboard -monochrome "BMP3:$T/mono.bmp"
run "$T/mono.bmp" "$T/mono_pix.bmp" --op pixelate=0,0,16,16,16
[ "$($IM "$T/mono_pix.bmp" -format '%k' info:)" = "1" ] || fail "1-bit pixelate left several colours"

# Drawing: a blue outline 2 wide, an arrow whose head is wider than the shaft.
$IM -size 40x30 xc:white -type truecolor "BMP3:$T/white.bmp"
run "$T/white.bmp" "$T/shapes.png" --op rect=2,2,20,10,0000ff,2 --op arrow=2,25,38,25,ff0000,2
"$PY" - "$T/shapes.png" <<'PYEOF' || fail "rect / arrow pixels"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
blue, red, white = (0, 0, 255), (255, 0, 0), (255, 255, 255)
assert a.getpixel((2, 2)) == blue and a.getpixel((3, 11)) == blue and a.getpixel((21, 6)) == blue
assert a.getpixel((5, 5)) == white and a.getpixel((22, 6)) == white
assert a.getpixel((10, 25)) == red and a.getpixel((10, 28)) == white
assert a.getpixel((32, 28)) == red, "no arrow head"
PYEOF

# Text through the renderer plug-in: two lines in blue from the top-left
# corner given, commas kept; nothing drawn far from it.
$IM -size 200x60 xc:white -type truecolor "BMP3:$T/blank.bmp"
run "$T/blank.bmp" "$T/text.png" --op 'text=10,4,16,0000ff,Hi, there\nline two'
"$PY" - "$T/text.png" <<'PYEOF' || fail "text pixels"
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
def inked(x1, y1, x2, y2):
    return sum(1 for y in range(y1, y2) for x in range(x1, x2) if a.getpixel((x, y)) != (255, 255, 255))
assert inked(10, 4, 120, 22) > 40, "no first line"
assert inked(10, 22, 120, 44) > 40, "no second line"
assert inked(0, 0, 9, 60) == 0 and inked(0, 46, 200, 60) == 0, "ink outside the text"
blue = [a.getpixel((x, y)) for y in range(4, 44) for x in range(10, 120)]
assert any(b > 200 and r < 60 and g < 60 for r, g, b in blue), "not blue"
PYEOF
for bad in text=1,2,3 text=1,2,0,000000,x text=1,2,16,zz,x; do
  if "$CLI" convert "$T/blank.bmp" "$T/x.bmp" --op "$bad" 2>/dev/null; then fail "--op $bad was accepted"; fi
done

# Refusals: empty or outside boxes, strengths out of range, bad colours.
for bad in redact=0,0,0,5 redact=500,500,10,10 redact=0,0,5,5,zz pixelate=0,0,10,10,1 pixelate=0,0,10,10,257 \
  blur=0,0,10,10,0 blur=0,0,10,10,201 rect=0,0,5,5,ff0000,-1 arrow=0,0,5 pixelate=0,0,10,10; do
  if "$CLI" convert "$T/text1.bmp" "$T/x.bmp" --op "$bad" 2>"$T/err"; then fail "--op $bad was accepted"; fi
  [ -s "$T/err" ] || fail "--op $bad failed without a reason"
done
[ ! -e "$T/x.bmp" ] || fail "a refused conversion wrote its output"
echo "ok"
