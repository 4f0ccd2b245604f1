#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes small seed blocks for the DIB decoder fuzz target (one per depth
and compression). Run from this folder: python3 make_seeds.py"""
import struct


def header(w, h, bits, comp=0, used=0, size=40):
    return struct.pack('<IiiHHIIiiII', size, w, h, 1, bits, comp, 0, 0, 0, used, 0)


def table(n):
    return b''.join(bytes([i * 7 % 256, i * 13 % 256, i * 29 % 256, 0]) for i in range(n))


seeds = {
    'b1.dib': header(9, 2, 1) + table(2) + bytes([0xA5, 0x80, 0, 0]) * 2,
    'b4.dib': header(5, 2, 4) + table(16) + bytes([0x01, 0x23, 0x40, 0]) * 2,
    'b8.dib': header(3, 2, 8, 0, 4) + table(4) + bytes([0, 1, 3, 0]) * 2,
    'b16.dib': header(2, 2, 16) + bytes([0xFF, 0x7F, 0x00, 0x7C]) * 2,
    'b16bf.dib': header(2, 1, 16, 3) + struct.pack('<III', 0xF800, 0x07E0, 0x1F) + bytes([0xFF, 0xFF, 0xE0, 0x07]),
    'b24.dib': header(2, -2, 24) + bytes(range(8)) * 2,
    'b32.dib': header(2, 1, 32) + bytes(range(8)),
    'rle8.dib': header(6, 2, 8, 1, 3) + table(3) + bytes([3, 1, 0, 3, 2, 0, 2, 0, 0, 0, 0, 2, 2, 0, 2, 2, 0, 1]),
    'rle4.dib': header(5, 1, 4, 2, 2) + table(2) + bytes([5, 0x10, 0, 1]),
    'core.dib': struct.pack('<IHHHH', 12, 2, 1, 1, 24) + bytes(8),
}
for name, data in seeds.items():
    with open(name, 'wb') as f:
        f.write(data)
