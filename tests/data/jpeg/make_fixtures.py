# SPDX-License-Identifier: GPL-3.0-or-later
# Called by make_fixtures.sh (needs /usr/bin/python3 with Pillow, cjpeg,
# /usr/bin/convert).
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "png"))
from fixturelib import pattern_rgb, write_ref_from_magick  # noqa: E402

from PIL import Image  # noqa: E402

W, H = 37, 23
CONVERT = "/usr/bin/convert"

src = pattern_rgb(W, H)
src.save("src.ppm")


def run(*args):
    subprocess.run(args, check=True)


run("cjpeg", "-quality", "90", "-outfile", "cjpeg_q90.jpg", "src.ppm")
run("cjpeg", "-quality", "85", "-progressive", "-optimize", "-outfile", "cjpeg_progressive.jpg", "src.ppm")
run("cjpeg", "-quality", "90", "-grayscale", "-outfile", "cjpeg_gray.jpg", "src.ppm")
run("cjpeg", "-quality", "95", "-rgb", "-outfile", "cjpeg_rgb.jpg", "src.ppm")
# ImageMagick stores CMYK as YCCK (Adobe transform 2).
run(CONVERT, "src.ppm", "-strip", "-colorspace", "CMYK", "-quality", "95", "im_ycck.jpg")
run(CONVERT, "src.ppm", "-quality", "90", "-set", "comment", "Snapvane test comment", "im_comment.jpg")
run(CONVERT, "src.ppm", "-strip", "-quality", "90", "-units", "PixelsPerCentimeter", "-density", "118",
    "im_dpcm.jpg")
src.save("pil_444.jpg", quality=92, subsampling=0, dpi=(300, 300))
src.save("pil_420.jpg", quality=92, subsampling=2)
src.convert("L").save("pil_gray.jpg", quality=90)
src.convert("CMYK").save("pil_cmyk.jpg", quality=95)
# JFIF, then an Exif block and a comment: the marker list keeps APP1, COM.
exif = Image.Exif()
exif[0x010E] = "Snapvane fixture"  # ImageDescription
src.save("pil_exif_comment.jpg", quality=90, exif=exif.tobytes(), comment=b"kept once")

for name in sorted(os.listdir(".")):
    if name.endswith(".jpg"):
        write_ref_from_magick(name, name[:-4] + ".ref", alpha=False, bits=8)
os.remove("src.ppm")
