# SPDX-License-Identifier: GPL-3.0-or-later
# Pillow-written TIFF fixtures (run by make_fixtures.sh with Debian's
# python3-pil): an 8-bit palette page (LZW), CMYK, 16-bit grey with
# non-zero low bytes, and four pages of different kinds in one file.
import sys

from PIL import Image

out = sys.argv[1] if len(sys.argv) > 1 else "."
W, H = 23, 13


def rgb(w, h, k):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 11 + y * 3 * k) % 256, (y * 19 + x * k) % 256, (x * y * 7 + 40 * k) % 256)
                for y in range(h) for x in range(w)])
    return im


rgb(W, H, 1).quantize(colors=16, method=Image.Quantize.MEDIANCUT).save(out + "/pil_palette.tif",
                                                                       compression="tiff_lzw")
cmyk = Image.new("CMYK", (W, H))
cmyk.putdata([((x * 13) % 256, (y * 29) % 256, (x * y * 5) % 256, (x + y) * 6 % 256)
              for y in range(H) for x in range(W)])
cmyk.save(out + "/pil_cmyk.tif")
grey = Image.new("I;16", (W, H))
grey.putdata([(x * 2851 + y * 4999) % 65536 for y in range(H) for x in range(W)])
grey.save(out + "/pil_grey16.tif")
pages = [rgb(17, 9, 2), rgb(11, 7, 3).convert("L"), rgb(19, 5, 4).quantize(colors=8),
         rgb(21, 6, 5).convert("L").point(lambda v: 255 if v > 120 else 0).convert("1")]
pages[0].save(out + "/pil_multi.tif", save_all=True, append_images=pages[1:], compression="tiff_lzw")
