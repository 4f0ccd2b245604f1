#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# snapvane-cli convert with default parameters keeps every colour wherever
# the target format can hold the image: inputs made by Pillow
# (tests/data/keepcolours/make_fixtures.py) are converted to every written
# format, and each output is read by Pillow (PCX by netpbm's pcxtoppm, which
# reads every PCX layout and the colours of 1-bit files), never by us. A 24-bit picture saved as GIF must be
# reduced to at most 256 colours.  $1 = snapvane-cli, $2 = source folder.
set -u
CLI="$1"
DATA="$2/tests/data/keepcolours"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT

for input in pal200.gif pal16.png grey256.png two.png bw.png photo.png; do
  for ext in bmp png gif pcx tif tga ppm; do
    out="$T/${input%.*}.$ext"
    "$CLI" convert "$DATA/$input" "$out" 2>"$T/err" || { echo "FAIL: convert $input to $ext: $(cat "$T/err")" >&2; exit 1; }
  done
done

exec /usr/bin/python3 - "$DATA" "$T" <<'PY'
import subprocess, sys
from PIL import Image

data, out = sys.argv[1], sys.argv[2]

def pixels(path):
    if path.endswith(".pcx"):
        ppm = subprocess.run(["/usr/bin/pcxtoppm", path], check=True, capture_output=True).stdout
        path = path + ".ppm"
        open(path, "wb").write(ppm)
    im = Image.open(path)
    return im.size, list(im.convert("RGB").getdata())

failures = []
for name in ("pal200.gif", "pal16.png", "grey256.png", "two.png", "bw.png", "photo.png"):
    size, want = pixels(data + "/" + name)
    for ext in ("bmp", "png", "gif", "pcx", "tif", "tga", "ppm"):
        got_size, got = pixels(out + "/" + name.rsplit(".", 1)[0] + "." + ext)
        case = name + " -> " + ext
        if got_size != size:
            failures.append(case + ": size %s, expected %s" % (got_size, size))
        elif name == "photo.png" and ext == "gif":
            if len(set(got)) > 256 or got == want:
                failures.append(case + ": not reduced to a palette (%d colours)" % len(set(got)))
        elif got != want:
            diff = [(i, w, g) for i, (w, g) in enumerate(zip(want, got)) if w != g]
            worst = max(max(abs(a - b) for a, b in zip(w, g)) for _, w, g in diff)
            failures.append(case + ": %d pixels changed, by up to %d levels (first at %d: %s became %s)"
                            % (len(diff), worst, diff[0][0], diff[0][1], diff[0][2]))
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
