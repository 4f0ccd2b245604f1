# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the fixture scripts of tests/data/jpeg and tests/data/png.
import subprocess

from PIL import Image

CONVERT = "/usr/bin/convert"


def pattern_rgb(w, h):
    """Gradients, flat blocks and pseudo-random speckles (deterministic)."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    seed = 12345
    for y in range(h):
        for x in range(w):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            r = (x * 255) // max(w - 1, 1)
            g = (y * 255) // max(h - 1, 1)
            b = (seed >> 16) & 0xFF
            if 5 <= x < 12 and 4 <= y < 10:
                r, g, b = 255, 255, 255
            if 20 <= x < 30 and 12 <= y < 20:
                r, g, b = 10, 20, 200
            px[x, y] = (r, g, b)
    return im


def alpha_mask(w, h):
    """Fully transparent, fully opaque and graded areas."""
    a = Image.new("L", (w, h))
    px = a.load()
    for y in range(h):
        for x in range(w):
            if x < 6:
                v = 0
            elif x > w - 7:
                v = 255
            else:
                v = (x * 37 + y * 11) % 256
            px[x, y] = v
    return a


def write_ref_from_magick(image_file, ref_file, alpha, bits=16):
    """Reference decode by ImageMagick, 8- or 16-bit samples."""
    w, h = (int(v) for v in subprocess.run(
        [CONVERT, image_file + "[0]", "-format", "%w %h", "info:"], check=True,
        capture_output=True, text=True).stdout.split())
    channels = "rgba" if alpha else "rgb"
    raw = subprocess.run([CONVERT, image_file + "[0]", "-endian", "MSB", "-depth", str(bits), channels + ":-"], check=True,
                         capture_output=True).stdout
    n = 4 if alpha else 3
    assert len(raw) == w * h * n * bits // 8, (image_file, len(raw))
    with open(ref_file, "wb") as f:
        f.write(b"SVREF %d %d %d %d\n" % (w, h, n, bits))
        f.write(raw)
