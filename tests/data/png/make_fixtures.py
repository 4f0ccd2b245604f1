# SPDX-License-Identifier: GPL-3.0-or-later
# Called by make_fixtures.sh (needs /usr/bin/python3 with Pillow and
# /usr/bin/convert).
import os
import struct
import subprocess
import zlib

from PIL import Image, PngImagePlugin

from fixturelib import alpha_mask, pattern_rgb, write_ref_from_magick

W, H = 37, 23
CONVERT = "/usr/bin/convert"
NOGAMMA = ["-define", "png:exclude-chunk=gAMA,cHRM,sRGB,iCCP,bKGD,date,time,tEXt,zTXt"]

rgb = pattern_rgb(W, H)
rgba = rgb.copy()
rgba.putalpha(alpha_mask(W, H))
grey = rgb.convert("L")

# Pillow
grey.point(lambda v: 255 if v >= 128 else 0).convert("1").save("pil_gray1.png")
grey.save("pil_gray8.png")
la = Image.merge("LA", (grey, alpha_mask(W, H)))
la.save("pil_graya8.png")
rgb.save("pil_rgb8.png", dpi=(96, 96))  # pHYs 3780 pixels per metre
rgba.save("pil_rgba8.png")
pal = rgb.quantize(200)
pal.save("pil_pal8.png")
rgb.quantize(16).save("pil_pal4.png", bits=4)
rgb.quantize(4).save("pil_pal2.png", bits=2)
rgb.quantize(2).save("pil_pal1.png", bits=1)
Image.frombytes("I;16", (W, H), bytes((x * 7 + y) & 0xFF for y in range(H) for x in range(2 * W))).save(
    "pil_gray16.png")
grey.save("pil_gray8_trns.png", transparency=int(grey.getpixel((0, 0))))
rgb.save("pil_rgb8_trns.png", transparency=rgb.getpixel((6, 5)))  # the white block
pal.save("pil_pal8_trns.png", transparency=bytes(range(0, 250, 5))[:pal.getcolors().__len__()])
info = PngImagePlugin.PngInfo()
info.add(b"bKGD", struct.pack(">HHH", 0, 0, 255))  # blue
rgba.save("pil_rgba8_bkgd.png", pnginfo=info)

# ImageMagick
rgb.save("src.png")
rgba.save("srca.png")


def magick(src, out, *opts):
    subprocess.run([CONVERT, src, *NOGAMMA, *opts, out], check=True)


magick("src.png", "im_gray2.png", "-colorspace", "gray", "-depth", "2", "-define", "png:color-type=0",
       "-define", "png:bit-depth=2")
magick("src.png", "im_gray4.png", "-colorspace", "gray", "-depth", "4", "-define", "png:color-type=0",
       "-define", "png:bit-depth=4")
magick("src.png", "im_gray16.png", "-colorspace", "gray", "-depth", "16", "-define", "png:color-type=0",
       "-define", "png:bit-depth=16")
magick("srca.png", "im_graya16.png", "-colorspace", "gray", "-depth", "16", "-define", "png:color-type=4",
       "-define", "png:bit-depth=16")
magick("src.png", "im_rgb16.png", "-depth", "16", "-define", "png:color-type=2", "-define", "png:bit-depth=16")
magick("srca.png", "im_rgba16.png", "-depth", "16", "-define", "png:color-type=6", "-define",
       "png:bit-depth=16")
magick("src.png", "im_rgb8_interlaced.png", "-interlace", "PNG", "-define", "png:color-type=2")
magick("srca.png", "im_rgba8_interlaced.png", "-interlace", "PNG", "-define", "png:color-type=6")
os.remove("src.png")
os.remove("srca.png")

# Every file's IHDR must be what its name says (the encoders may reduce).
EXPECT = {"gray1": (1, 0), "gray2": (2, 0), "gray4": (4, 0), "gray8": (8, 0), "gray16": (16, 0),
          "graya8": (8, 4), "graya16": (16, 4), "rgb8": (8, 2), "rgb16": (16, 2), "rgba8": (8, 6),
          "rgba16": (16, 6), "pal1": (1, 3), "pal2": (2, 3), "pal4": (4, 3), "pal8": (8, 3)}
for name in sorted(os.listdir(".")):
    if not name.endswith(".png"):
        continue
    data = open(name, "rb").read()
    depth, ctype, interlace = data[24], data[25], data[28]
    kind = name[:-4].split("_")[1]
    assert EXPECT[kind] == (depth, ctype), (name, depth, ctype)
    assert ("interlaced" in name) == (interlace == 1), name
    write_ref_from_magick(name, name[:-4] + ".ref", alpha=True)
