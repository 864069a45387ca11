#!/usr/bin/env python3
"""Writes tiny raster images into a folder as seeds for the identify fuzz
target: an icon with a bitmap image and one with a PNG image, a cursor, a
PNG with IHDR, IDAT and IEND, a PCX header, a Targa file with its footer and
a Sun raster file with a colour map, so that the fuzzer starts inside the
icon directory check and the PNG chunk walk.

    make_raster_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/raster-* were written by it.
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(width, height):
    ihdr = struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0)
    pixels = zlib.compress(b'\0' + bytes(width) * height)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', pixels) + chunk(b'IEND', b'')


def icon(kind, images):
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for side, data in images:
        out += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 8, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, data in images)


def bitmap(side, bits):
    return struct.pack('<IiiHHIIiiII', 40, side, side * 2, 1, bits, 0, 0, 0, 0, 0, 0) + bytes(8)


SEEDS = {
    'raster-icon.ico': icon(1, [(2, bitmap(2, 1)), (4, bitmap(4, 8))]),
    'raster-icon-png.ico': icon(1, [(2, png(2, 2))]),
    'raster-cursor.cur': icon(2, [(2, bitmap(2, 1))]),
    'raster-image.png': png(3, 2),
    'raster-image.pcx': bytes([10, 5, 1, 8]) + struct.pack('<HHHH', 0, 0, 3, 1) + bytes(53) + bytes([1])
    + struct.pack('<H', 4) + bytes(60) + bytes([0xC2, 0]),
    'raster-image.tga': bytes([0, 0, 2]) + bytes(9) + struct.pack('<HH', 2, 1) + bytes([24, 0]) + bytes(6)
    + bytes(8) + b'TRUEVISION-XFILE.\0',
    'raster-image.ras': struct.pack('>8I', 0x59A66A95, 2, 1, 8, 2, 1, 1, 6) + bytes(8),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
