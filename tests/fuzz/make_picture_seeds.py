#!/usr/bin/env python3
"""Writes tiny pictures into a folder as seeds for the identify fuzz target:
MNG and JNG with their end chunks, an X11 window dump, SGI, Photoshop (its
sections filling the file), DirectDraw, JPEG 2000 code stream, Photo CD,
GIMP, Paint Shop Pro and Paint.NET headers, MS Paint, GEM, Utah RLE,
ColoRIX, Cyber Paint, Khoros, PaperPort and DCX files, and a JPEG whose Exif
directory claims more entries than its segment holds, so that the fuzzer
starts inside every picture routine that a header row reaches.

    make_picture_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/picture-* were written by it.
"""
import os
import struct
import sys


def chunk(ctype, data):
    return struct.pack('>I', len(data)) + ctype + data + b'\0\0\0\0'


def seeds():
    yield 'mng.mng', b'\x8aMNG\r\n\x1a\n' + chunk(b'MHDR', struct.pack('>II', 16, 8) + bytes(20)) + chunk(b'MEND', b'')
    jhdr = struct.pack('>IIBBBBBBBB', 16, 8, 10, 8, 8, 0, 0, 0, 0, 0)
    yield 'jng.jng', b'\x8bJNG\r\n\x1a\n' + chunk(b'JHDR', jhdr) + chunk(b'JDAT', b'\xff\xd8\xff\xd9') + chunk(b'IEND', b'')
    yield 'xwd.xwd', struct.pack('>25I', 100, 7, 2, 24, 16, 8, 0, 1, 32, 1, 32, 32, 64, 4, 0xFF0000, 0xFF00, 0xFF, 8,
                                 256, 0, 16, 8, 0, 0, 0) + b'xwd\0' + bytes(64)
    yield 'sgi.sgi', struct.pack('>HBBHHHH', 474, 1, 1, 3, 8, 4, 3) + bytes(500) + bytes(96)
    psd = b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 4, 8, 8, 3) + struct.pack('>III', 0, 0, 0) + struct.pack('>H', 0)
    yield 'psd.psd', psd + bytes(96)
    dds = b'DDS ' + struct.pack('<7I', 124, 0x1007, 8, 16, 64, 0, 1) + bytes(44)
    dds += struct.pack('<8I', 32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + bytes(20)
    yield 'dds.dds', dds + bytes(512)
    siz = struct.pack('>HHHHIIIIIIIIH', 0xFF4F, 0xFF51, 47, 0, 16, 8, 0, 0, 16, 8, 0, 0, 3) + b'\x07\x01\x01' * 3
    yield 'j2k.j2c', siz + b'\xff\x52\x00\x0c' + bytes(10) + b'\xff\xd9'
    yield 'pcd.pcd', b'\xff' * 2048 + b'PCD_IPI' + bytes(100)
    yield 'xcf.xcf', b'gimp xcf file\0' + struct.pack('>III', 16, 8, 0) + bytes(40)
    psp = b'Paint Shop Pro Image File\n\x1a' + bytes(5) + struct.pack('<HH', 5, 0) + b'~BK\0' + struct.pack('<HI', 0, 46)
    psp += struct.pack('<IIIdBHH', 46, 16, 8, 72.0, 1, 0, 24)
    yield 'psp.psp', psp + bytes(40)
    yield 'pdn.pdn', b'PDN3' + bytes([40, 0, 0]) + b'<pdnImage width="16" height="8" layers="1" />' + bytes(32)
    yield 'msp.msp', b'LinS' + struct.pack('<HHHHHHHHHHHH', 16, 8, 0, 0, 0, 0, 16, 8, 0, 0, 0, 0) + bytes(32)
    yield 'gem.img', struct.pack('>8H', 1, 8, 1, 2, 85, 85, 16, 8) + b'\x80\x02' * 8
    yield 'utah.rle', struct.pack('<HHHHHBBBBBB', 0xCC52, 0, 0, 16, 8, 0, 3, 8, 0, 8, 0) + b'\x07' + bytes(40)
    yield 'colorix.sci', b'RIX3' + struct.pack('<HHBB', 16, 8, 0xAF, 0) + bytes(768) + bytes(128)
    yield 'cyberpaint.seq', struct.pack('>HHI', 0xFEDB, 0, 2) + bytes(120)
    yield 'khoros.viff', bytes([0xAB, 1, 1, 3, 2]) + bytes(515) + struct.pack('>II', 16, 8) + bytes(496) + bytes(128)
    yield 'paperport.max', b'ViGBe\x1a' + bytes(40) + bytes([5, 128, 0, 0, 0, 0])
    yield 'dcx.dcx', struct.pack('<III', 0x3ADE68B1, 4100, 0) + bytes(4088) + bytes([10, 5, 1, 8]) + bytes(124)
    tiff = b'II*\0' + struct.pack('<I', 8) + struct.pack('<H', 40) + struct.pack('<HHII', 271, 2, 4, 0x6e6143)
    app1 = b'Exif\0\0' + tiff
    yield 'exif-overrun.jpg', b'\xff\xd8\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + \
        b'\xff\xfe\x00\x10' + struct.pack('<HHII', 272, 2, 4, 0x6e6143) + b'\xff\xd9'


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_picture_seeds.py FOLDER')
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, 'picture-' + name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
