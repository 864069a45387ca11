#!/usr/bin/env python3
"""Writes tiny JPEG, TIFF and MP3 files into a folder as seeds for the identify
fuzz target: a JFIF stream with a comment, an Exif stream whose directory
points into its Exif sub-directory, TIFF files in both byte orders with
offset values, a bare MPEG frame with a Xing header and a version 1 tag, and
version 2.2, 2.3 (unsynchronised, UTF-16) and 2.4 tags before a frame, so
that the fuzzer starts inside every walk of the image and audio interpreters.

    make_media_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/media-* were written by it.
"""
import os
import struct
import sys


def segment(marker, payload):
    return struct.pack('>HH', marker, len(payload) + 2) + payload


def tiff(order, entries, extra=b''):
    fmt = '<' if order == b'II' else '>'
    head = order + struct.pack(fmt + 'HI', 42, 8) + struct.pack(fmt + 'H', len(entries))
    for tag, typ, count, value in entries:
        if typ == 3 and count == 1:
            head += struct.pack(fmt + 'HHIHH', tag, typ, count, value, 0)
        else:
            head += struct.pack(fmt + 'HHII', tag, typ, count, value)
    return head + struct.pack(fmt + 'I', 0) + extra


FRAME = b'\xff\xfb\x90\x44' + bytes(413)


def syncsafe(n):
    return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])


def id3(version, flags, frames):
    return b'ID3' + bytes([version, 0, flags]) + syncsafe(len(frames)) + frames


def frame23(name, body):
    return name + struct.pack('>IH', len(body), 0) + body


def seeds():
    sof = segment(0xFFC0, b'\x08\x00\x10\x00\x10\x03' + bytes(9))
    jfif = segment(0xFFE0, b'JFIF\x00\x01\x02\x01\x00\x48\x00\x48\x00\x00')
    yield 'media-jfif.jpg', b'\xff\xd8' + jfif + segment(0xFFFE, b'Made; by hand') + sof + b'\xff\xd9'

    # IFD0 at 8: make, model, Exif pointer; the Exif directory after the texts.
    texts = b'Maker\x00Model\x00'
    exif_dir_at = 8 + 2 + 3 * 12 + 4 + len(texts)
    ifd0 = tiff(b'II', [(271, 2, 6, 8 + 2 + 36 + 4), (272, 2, 6, 8 + 2 + 36 + 4 + 6), (34665, 4, 1, exif_dir_at)],
                texts)
    exif = ifd0 + struct.pack('<H', 1) + struct.pack('<HHII', 36867, 2, 20, exif_dir_at + 18) + struct.pack('<I', 0)
    exif += b'2024:01:02 03:04:05\x00'
    yield 'media-exif.jpg', b'\xff\xd8' + segment(0xFFE1, b'Exif\x00\x00' + exif) + sof + b'\xff\xd9'

    bits = struct.pack('<HHH', 8, 8, 8)
    entries = [(256, 3, 1, 2), (257, 3, 1, 2), (258, 3, 3, 8 + 2 + 5 * 12 + 4), (259, 3, 1, 5), (305, 2, 4, 0x00414141)]
    yield 'media-le.tif', tiff(b'II', entries, bits)
    yield 'media-be.tif', tiff(b'MM', entries[:2] + [(259, 3, 1, 7)])

    xing = bytearray(FRAME)
    xing[36:48] = b'Xing' + struct.pack('>II', 1, 3)
    v1 = b'TAG' + b'Title'.ljust(30, b'\x00') + b'Artist'.ljust(30, b'\x00') + bytes(30) + b'1999' + bytes(28) \
        + b'\x00\x05\x11'
    yield 'media-bare.mp3', bytes(xing) + FRAME * 2 + v1

    utf16 = frame23(b'TIT2', b'\x01\xff\xfeC\x00\xe9\x00')
    yield 'media-id3v23.mp3', id3(3, 0, frame23(b'TPE1', b'\x00A\xff\x00B') + utf16 + frame23(b'TCON', b'\x00(17)')) \
        + FRAME
    v22 = b'TT2\x00\x00\x04\x00Old' + b'TRK\x00\x00\x04\x003/9'
    yield 'media-id3v22.mp3', id3(2, 0, v22) + FRAME
    v24 = b'TALB' + syncsafe(4) + b'\x00\x00\x03Alb' + b'TLEN' + syncsafe(5) + b'\x00\x00\x001000'
    yield 'media-id3v24.mp3', id3(4, 0, v24) + FRAME


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_media_seeds.py FOLDER')
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(sys.argv[1], name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
