#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Picture checks of the Wayland desktop tests (Pillow).

  pictures.py same A B [X,Y,W,H]
      A equals B pixel for pixel in RGB (B cropped to the rectangle first
      when one is given); otherwise prints the sizes or the first
      differing pixel and exits 1
  pictures.py colours IMG X,Y=R,G,B ...
      each pixel has the colour given; otherwise prints what it has
  pictures.py size IMG
      prints WxH
"""

import sys

from PIL import Image, ImageChops


def load(path):
    return Image.open(path).convert("RGB")


def same(a_path, b_path, rect=None):
    a, b = load(a_path), load(b_path)
    if rect:
        x, y, w, h = (int(v) for v in rect.split(","))
        b = b.crop((x, y, x + w, y + h))
    if a.size != b.size:
        print("sizes differ: %s is %dx%d, %s is %dx%d" % (a_path, *a.size, b_path, *b.size))
        return 1
    box = ImageChops.difference(a, b).getbbox()
    if box is None:
        return 0
    pa, pb = a.load(), b.load()
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            if pa[x, y] != pb[x, y]:
                print("first difference at %d,%d: %s against %s" % (x, y, pa[x, y], pb[x, y]))
                return 1
    return 1


def colours(path, probes):
    img = load(path)
    px = img.load()
    bad = 0
    for probe in probes:
        where, colour = probe.split("=")
        x, y = (int(v) for v in where.split(","))
        want = tuple(int(v) for v in colour.split(","))
        if not (0 <= x < img.size[0] and 0 <= y < img.size[1]):
            print("%d,%d is outside the %dx%d picture" % (x, y, *img.size))
            bad = 1
        elif px[x, y] != want:
            print("%d,%d is %s, not %s" % (x, y, px[x, y], want))
            bad = 1
    return bad


def main(argv):
    if argv[:1] == ["same"] and len(argv) in (3, 4):
        return same(argv[1], argv[2], argv[3] if len(argv) == 4 else None)
    if argv[:1] == ["colours"] and len(argv) >= 3:
        return colours(argv[1], argv[2:])
    if argv[:1] == ["size"] and len(argv) == 2:
        print("%dx%d" % load(argv[1]).size)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
