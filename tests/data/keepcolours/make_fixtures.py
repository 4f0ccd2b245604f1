#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the inputs of the keep-every-colour conversion test with Pillow:
#   pal200.gif  a palette image of 200 colours, 20 x 10, every pixel its own
#   pal16.png   16 colours at 4 bits per pixel, 16 x 8
#   grey256.png every grey level once, 16 x 16, 8-bit greyscale
#   two.png     red and blue at 1 bit per pixel (two-entry palette), 12 x 6
#   bw.png      black and white at 1 bit per pixel, 13 x 5
#   photo.png   a 24-bit picture of 768 colours, 32 x 24
import os
from PIL import Image

os.chdir(os.path.dirname(os.path.abspath(__file__)))

def palette_image(size, colours, index):
    im = Image.new("P", size)
    flat = [v for c in colours for v in c]
    im.putpalette(flat + [0] * (768 - len(flat)))
    im.putdata([index(x, y) for y in range(size[1]) for x in range(size[0])])
    return im

c200 = [((i * 37) % 256, (i * 91 + 13) % 256, (i * 53 + 7) % 256) for i in range(200)]
palette_image((20, 10), c200, lambda x, y: y * 20 + x).save("pal200.gif")

c16 = [((i * 67) % 256, (i * 29 + 100) % 256, (255 - i * 15) % 256) for i in range(16)]
palette_image((16, 8), c16, lambda x, y: (x + 3 * y) % 16).save("pal16.png", bits=4)

grey = Image.new("L", (16, 16))
grey.putdata([(y * 16 + x) * 7 % 256 for y in range(16) for x in range(16)])  # 7 is odd: every level once
grey.save("grey256.png")

palette_image((12, 6), [(255, 0, 0), (0, 0, 255)], lambda x, y: (x // 3 + y) % 2).save("two.png", bits=1)

bw = Image.new("1", (13, 5))
bw.putdata([255 if (x * y + x) % 3 else 0 for y in range(5) for x in range(13)])
bw.save("bw.png")

photo = Image.new("RGB", (32, 24))
photo.putdata([(x * 8, y * 10, (x * y) % 256) for y in range(24) for x in range(32)])
photo.save("photo.png")
