#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the TGA reader fixtures: image types 1, 2, 3 and their run-length
# forms 9, 10, 11 in each of the four origins (descriptor bits 4 and 5), and
# beside each NAME.tga the reference NAME.ppm decoded by Pillow (which
# honours both origin bits; ImageMagick 6 leaves the orientation to the
# viewer). Pillow writes the bottom-left and top-left files itself; it has
# no right-to-left writer, so those are re-stored from Pillow's own pixels
# by the small writer below (raw rows reversed, packets as Pillow's RLE).
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
from PIL import Image
import struct

w, h = 13, 7
src = Image.new("RGB", (w, h))
src.putdata([((x * 19 + y * 7) % 256, (x * 5 + y * 41) % 256, (x * y * 13 + 60) % 256)
             for y in range(h) for x in range(w)])
modes = {1: src.quantize(60, method=Image.Quantize.MEDIANCUT), 2: src, 3: src.convert("L")}

def rle(pixels, bpp):
    # Runs of 2..128 equal pixels as 0x80 | (n - 1), the rest raw packets.
    out, i, n = bytearray(), 0, len(pixels) // bpp
    px = lambda k: pixels[k * bpp:(k + 1) * bpp]
    while i < n:
        run = 1
        while run < 128 and i + run < n and px(i + run) == px(i):
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + px(i)
            i += run
            continue
        j = i + 1
        while j - i < 128 and j < n and (j + 1 >= n or px(j) != px(j + 1)):
            j += 1
        out += bytes([j - i - 1]) + pixels[i * bpp:j * bpp]
        i = j
    return bytes(out)

def write_right_to_left(name, im, itype, top):
    # Header, optional 24-bit colour map, rows right to left.
    base = itype & 7
    if base == 1:
        pal = im.getpalette()[:256 * 3]
        n = len(pal) // 3
        cmap = b"".join(bytes([pal[3 * i + 2], pal[3 * i + 1], pal[3 * i]]) for i in range(n))
        rows = [bytes(im.getpixel((x, y)) for x in range(w)) for y in range(h)]
        bpp, maptype, maplen = 1, 1, n
    elif base == 2:
        cmap = b""
        rows = [b"".join(bytes(im.getpixel((x, y))[::-1]) for x in range(w)) for y in range(h)]
        bpp, maptype, maplen = 3, 0, 0
    else:
        cmap = b""
        rows = [bytes(im.getpixel((x, y)) for x in range(w)) for y in range(h)]
        bpp, maptype, maplen = 1, 0, 0
    rows = [b"".join(r[k * bpp:(k + 1) * bpp] for k in reversed(range(w))) for r in rows]
    if not top:
        rows = rows[::-1]
    data = b"".join(rle(r, bpp) if itype >= 9 else r for r in rows)
    desc = 0x10 | (0x20 if top else 0)
    hdr = struct.pack("<BBBHHBHHHHBB", 0, maptype, itype, 0, maplen, 24 if maptype else 0,
                      0, 0, w, h, bpp * 8, desc)
    open(name, "wb").write(hdr + cmap + data)

for itype in (1, 2, 3, 9, 10, 11):
    im = modes[itype & 7]
    for origin in ("bl", "br", "tl", "tr"):
        name = "t%d_%s.tga" % (itype, origin)
        top = origin[0] == "t"
        if origin[1] == "l":
            im.save(name, compression="tga_rle" if itype >= 9 else None, orientation=1 if top else -1)
        else:
            write_right_to_left(name, im, itype, top)
        Image.open(name).convert("RGB").save(name[:-4] + ".ppm")

# 32 bits per pixel (alpha ignored) with an identification text.
src.convert("RGBA").save("rgba32.tga", id_section=b"Snapvane id")
Image.open("rgba32.tga").convert("RGB").save("rgba32.ppm")
PY
