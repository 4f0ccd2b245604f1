#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""LZW strips made by libtiff (through Pillow): for each case the raw
pixel bytes (NAME.raw) and the compressed bytes of the image's single strip
(NAME.lzw), taken from the TIFF file by its StripOffsets/StripByteCounts.
Run from this folder with Debian's python3 (python3-pil)."""
import io
import random
from PIL import Image, TiffImagePlugin

random.seed(4)
cases = {}
# Flat blocks with noise: long strings, several table resets.
w, h = 200, 120
px = bytearray()
for y in range(h):
    for x in range(w):
        v = ((x // 25) * 40 + (y // 20) * 15) % 256
        if random.random() < 0.05:
            v = random.randrange(256)
        px += bytes([v])
cases['blocks'] = (Image.frombytes('L', (w, h), bytes(px)), bytes(px))
# Pure noise: the table fills quickly.
noise = bytes(random.randrange(256) for _ in range(120 * 90))
cases['noise'] = (Image.frombytes('L', (120, 90), noise), noise)
# RGB image.
rgb = bytes((x * 3 + y * 7 + c * 50) % 256 for y in range(40) for x in range(50) for c in range(3))
cases['rgb'] = (Image.frombytes('RGB', (50, 40), rgb), rgb)

for name, (im, raw) in cases.items():
    buf = io.BytesIO()
    info = TiffImagePlugin.ImageFileDirectory_v2()
    info[278] = im.size[1]  # RowsPerStrip: one strip
    im.save(buf, format='TIFF', compression='tiff_lzw', tiffinfo=info)
    data = buf.getvalue()
    t = Image.open(io.BytesIO(data))
    offsets, counts = t.tag_v2[273], t.tag_v2[279]
    assert len(offsets) == 1, 'one strip expected'
    open(name + '.lzw', 'wb').write(data[offsets[0]:offsets[0] + counts[0]])
    open(name + '.raw', 'wb').write(raw)
