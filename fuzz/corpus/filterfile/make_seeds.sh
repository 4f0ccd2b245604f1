#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Seeds for fuzz_filterfile: filter files of a few presets and odd values,
# written with Python's struct module (independent of Snapvane's writer).
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
import struct
def flt(name, k, div):
    open(name, "wb").write(bytes([1, 3, 3]) + struct.pack("<10i", *k, div))
flt("none.flt", [0, 0, 0, 0, 1, 0, 0, 0, 0], 0)
flt("blur.flt", [1] * 9, 9)
flt("edges.flt", [1, 1, 1, 1, -8, 1, 1, 1, 1], 1)
flt("extremes.flt", [2**31 - 1, -2**31, 0, -1, 1, 100, -100, 5, 6], -2**31)
open("long.flt", "wb").write(bytes([1, 3, 3]) + struct.pack("<10i", *range(10)) + b"trailing bytes")
PY
