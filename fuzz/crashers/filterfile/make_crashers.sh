#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Inputs that must be refused cleanly: short files, wrong headers.
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
import struct
open("empty.flt", "wb").write(b"")
open("header_only.flt", "wb").write(bytes([1, 3, 3]))
open("short_record.flt", "wb").write(bytes([1, 3, 3]) + struct.pack("<9i", *range(9)))
open("five_by_five.flt", "wb").write(bytes([1, 5, 5]) + struct.pack("<10i", *range(10)))
open("bmp.flt", "wb").write(b"BM" + bytes(41))
PY
