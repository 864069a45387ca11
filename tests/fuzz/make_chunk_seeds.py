#!/usr/bin/env python3
"""Writes tiny chunk-structured files into a folder as seeds for the identify
fuzz target: a WAV with an INFO list, a RIFX WAV, an AVI header with a video
and a sound stream, an animated cursor, an AIFF with a comment chunk before
its COMM chunk, an 8SVX sound, an ILBM bitmap, a DjVu page, a Standard MIDI
file with track texts and the same song inside RIFF RMID, so that the fuzzer
starts inside every rule of the chunk walk.

    make_chunk_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/chunk-* were written by it.
"""
import os
import struct
import sys


def chunk(cid, data, big=False):
    head = cid + struct.pack('>I' if big else '<I', len(data))
    return head + data + (b'\0' if len(data) % 2 else b'')


def riff(form, body, container=b'RIFF'):
    big = container != b'RIFF'
    return container + struct.pack('>I' if big else '<I', len(body) + 4) + form + body


def pcm(channels, rate, bits, big=False):
    align = channels * bits // 8
    return struct.pack('>HHIIHH' if big else '<HHIIHH', 1, channels, rate, rate * align, align, bits)


def extended(rate):
    exponent, mantissa = 16383 + 31, rate << 32
    while not mantissa & (1 << 63):
        mantissa <<= 1
        exponent -= 1
    return struct.pack('>HQ', exponent, mantissa)


def seeds():
    info = b'INFO' + chunk(b'INAM', b'Seed title') + chunk(b'IART', b'Seed artist')
    yield 'wave', riff(b'WAVE', chunk(b'fmt ', pcm(2, 44100, 16)) + chunk(b'LIST', info)
                       + chunk(b'data', bytes(64)))
    yield 'rifx', riff(b'WAVE', chunk(b'fmt ', pcm(1, 8000, 8, True), True) + chunk(b'data', bytes(32), True),
                       b'RIFX')
    avih = struct.pack('<IIIIIIIIII', 40000, 0, 0, 0x10, 25, 0, 2, 0, 64, 48) + bytes(16)
    vstrf = struct.pack('<IiiHHI', 40, 64, 48, 1, 24, 0x47504A4D) + bytes(20)
    astrf = pcm(1, 22050, 16)
    strl_v = b'strl' + chunk(b'strh', bytes(56)) + chunk(b'strf', vstrf)
    strl_a = b'strl' + chunk(b'strh', bytes(56)) + chunk(b'strf', astrf)
    hdrl = b'hdrl' + chunk(b'avih', avih) + chunk(b'LIST', strl_v) + chunk(b'LIST', strl_a)
    yield 'avi', riff(b'AVI ', chunk(b'LIST', hdrl) + chunk(b'LIST', b'INFO' + chunk(b'ISFT', b'seed'))
                      + chunk(b'LIST', b'movi' + chunk(b'00dc', bytes(8))) + chunk(b'idx1', bytes(16)))
    anih = struct.pack('<IIIIIIIII', 36, 2, 2, 0, 0, 0, 0, 6, 1)
    yield 'ani', riff(b'ACON', chunk(b'anih', anih) + chunk(b'DISP', struct.pack('<I', 1) + b'Cursor name\0')
                      + chunk(b'LIST', b'fram' + chunk(b'icon', bytes(8)) + chunk(b'icon', bytes(8))))
    comm = chunk(b'COMM', struct.pack('>HIH', 2, 16, 16) + extended(22050), True)
    yield 'aiff', riff(b'AIFF', chunk(b'COMT', bytes(2), True) + comm + chunk(b'SSND', bytes(72), True),
                       b'FORM')
    vhdr = struct.pack('>IIIHBBI', 16, 0, 0, 8000, 1, 0, 0x10000)
    yield '8svx', riff(b'8SVX', chunk(b'VHDR', vhdr, True) + chunk(b'ANNO', b'seed', True)
                       + chunk(b'CHAN', struct.pack('>I', 2), True) + chunk(b'BODY', bytes(16), True), b'FORM')
    bmhd = struct.pack('>HHhhBBBBHBBhh', 4, 2, 0, 0, 1, 0, 0, 0, 0, 1, 1, 4, 2)
    yield 'ilbm', riff(b'ILBM', chunk(b'BMHD', bmhd, True) + chunk(b'CMAP', bytes(6), True)
                       + chunk(b'BODY', bytes(8), True), b'FORM')
    yield 'djvu', b'AT&T' + riff(b'DJVU', chunk(b'INFO', struct.pack('>HHBBHB', 16, 16, 24, 0, 300, 22), True),
                                 b'FORM')
    track = (b'\x00\xff\x03\x05Piano\x00\xff\x01\x04note\x00\x90\x3c\x40\x60\x80\x3c\x00'
             b'\x00\xff\x2f\x00')
    midi = b'MThd' + struct.pack('>IHHH', 6, 1, 1, 96) + b'MTrk' + struct.pack('>I', len(track)) + track
    yield 'midi', midi
    yield 'rmid', riff(b'RMID', chunk(b'data', midi))


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_chunk_seeds.py FOLDER')
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(sys.argv[1], 'chunk-' + name + '.bin'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
