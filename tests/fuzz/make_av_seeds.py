#!/usr/bin/env python3
"""Writes tiny sound, music and movie files into a folder as seeds for the
identify fuzz target: Creative Voice files with every block type, NeXT/Sun
sound with an annotation and a fragment chain, DEC sound, AVR, TX16W, a
ProTracker module, a MultiTracker and a ScreamTracker header, a Creative
Music file, QuickTime and MP4 movies with tracks, 64-bit and to-the-end atom
sizes and titles, MPEG video and program streams (MPEG-1, MPEG-2 and DVD
packs with time stamps), Flash objects (plain and zlib), a Windows Media
header, PICT pictures and GEM metafiles, so that the fuzzer starts inside
every walk of the sound and movie interpreters.

    make_av_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/av-* were written by it.
"""
import os
import struct
import sys
import zlib


def voc():
    head = b'Creative Voice File\x1a' + struct.pack('<HHH', 26, 0x010A, 0x1129)

    def block(kind, body):
        return bytes([kind]) + struct.pack('<I', len(body))[:3] + body
    return (head + block(5, b'note\0') + block(6, struct.pack('<H', 2))
            + block(8, struct.pack('<HBB', 59731, 0, 1)) + block(1, bytes([156, 0]) + b'\x80' * 64)
            + block(2, b'\x80' * 16) + block(7, b'')
            + block(9, struct.pack('<IBBHI', 22050, 16, 2, 4, 0) + b'\0' * 32) + b'\0')


def sun():
    annotated = b'.snd' + struct.pack('>IIIII', 32, 64, 1, 8000, 1) + b'note\0\0\0\0' + b'\xff' * 64
    chain = (b'.snd' + struct.pack('>IIIII', 24, 64, 8, 8000, 1)
             + b'.snd' + struct.pack('>IIIII', 48, 64, 3, 8000, 1) + b'\0' * 64)
    dec = b'\0ds.' + struct.pack('<IIIII', 24, 64, 3, 8000, 2) + b'\0' * 64
    return annotated, chain, dec


def module():
    data = bytearray(b'seed song'.ljust(20, b'\0'))
    for i in range(31):
        data += b'sample'.ljust(22, b'\0') + struct.pack('>HBBHH', 2, 0, 64, 0, 1)
    data += bytes([1, 127]) + bytes(128) + b'M.K.' + bytes(1024) + bytes(4)
    return bytes(data)


def atom(kind, body):
    return struct.pack('>I', 8 + len(body)) + kind + body


def movie(brand):
    mvhd = atom(b'mvhd', bytes(12) + struct.pack('>II', 600, 1200) + bytes(80))
    mvhd1 = atom(b'mvhd', b'\x01' + bytes(19) + struct.pack('>IQ', 1000, 2000) + bytes(80))
    tkhd = atom(b'tkhd', bytes(76) + struct.pack('>HHHH', 64, 0, 48, 0))
    mdhd = atom(b'mdhd', bytes(12) + struct.pack('>II', 2500, 5000) + bytes(4))
    hdlr = atom(b'hdlr', bytes(8) + b'vide' + bytes(12))
    stts = atom(b'stts', bytes(4) + struct.pack('>III', 1, 50, 100))
    trak = atom(b'trak', tkhd + atom(b'mdia', mdhd + hdlr + atom(b'minf', atom(b'stbl', stts))))
    title = atom(b'udta', atom(b'\xa9nam', struct.pack('>HH', 4, 0) + b'Seed'))
    ilst = atom(b'udta', atom(b'meta', bytes(4) + atom(b'ilst', atom(b'\xa9nam', atom(b'data', bytes(8) + b'Seed')))))
    ftyp = atom(b'ftyp', brand + bytes(4) + brand)
    wide = struct.pack('>I', 1) + b'mdat' + struct.pack('>Q', 24) + bytes(8)
    return (ftyp + wide + atom(b'moov', mvhd + trak + title) + struct.pack('>I', 0) + b'mdat' + bytes(16),
            ftyp + atom(b'moov', mvhd1 + trak + ilst))


def sequence(width, height, rate):
    return (struct.pack('>I', 0x1B3) + bytes([width >> 4, (width & 15) << 4 | height >> 8, height & 255, 0x10 | rate])
            + b'\xff\xff\xe0\x18' + struct.pack('>I', 0x1B8) + bytes(4) + struct.pack('>I', 0x100) + bytes(4))


def stamp(pts):
    return bytes([0x21 | (pts >> 29 & 0x0E), pts >> 22 & 255, (pts >> 14 | 1) & 255, pts >> 7 & 255, (pts << 1 | 1) & 255])


def program_streams():
    pack2 = struct.pack('>I', 0x1BA) + bytes([0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8])
    pack1 = struct.pack('>I', 0x1BA) + bytes([0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91])

    def video2(pts, payload):
        return struct.pack('>IH', 0x1E0, 8 + len(payload)) + bytes([0x80, 0x80, 5]) + stamp(pts) + payload

    def video1(pts, payload):
        return struct.pack('>IH', 0x1E0, 5 + len(payload)) + stamp(pts) + payload
    mpeg2 = pack2 + video2(90000, sequence(64, 48, 3)) + pack2 + video2(180000, b'\0' * 8) + struct.pack('>I', 0x1B9)
    mpeg1 = pack1 + video1(90000, sequence(64, 48, 5)) + pack1 + video1(93600, b'\0' * 8) + struct.pack('>I', 0x1B9)
    dvd = bytearray()
    for n in range(2):
        dvd += pack2
        if n == 0:
            dvd += struct.pack('>IH', 0x1BF, 64) + bytes(64) + video2(90000, sequence(720, 576, 3))
        rest = 2048 * (n + 1) - len(dvd) - 6
        dvd += struct.pack('>IH', 0x1BE, rest) + b'\xff' * rest
    return mpeg2, mpeg1, bytes(dvd), sequence(352, 288, 4) + bytes(16) + struct.pack('>I', 0x1B7)


def flash():
    body = bytes([0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00]) + struct.pack('<HH', 12 << 8, 24) + bytes(8)
    plain = b'FWS\x06' + struct.pack('<I', 8 + len(body)) + body
    packed = b'CWS\x0a' + struct.pack('<I', 8 + len(body)) + zlib.compress(body)
    return plain, packed


def asf():
    def guid(text):
        return bytes.fromhex(text)
    props = guid('A1DCAB8C47A9CF118EE400C00C205365') + struct.pack('<Q', 104) + bytes(40) + struct.pack('<QQQ', 30000000, 0, 500) + bytes(16)
    stream = (guid('9107DCB7B7A9CF118EE600C00C205365') + struct.pack('<Q', 89) + guid('C0EF19BC4D5BCF11A8FD00805F5C442B')
              + bytes(38) + struct.pack('<II', 64, 48) + bytes(3))
    title = 'Seed'.encode('utf-16-le') + b'\0\0'
    content = guid('3326B2758E66CF11A6D900AA0062CE6C') + struct.pack('<QHHHHH', 34 + len(title), len(title), 0, 0, 0, 0) + title
    objects = props + stream + content
    head = guid('3026B2758E66CF11A6D900AA0062CE6C') + struct.pack('<QIBB', 30 + len(objects), 3, 1, 2)
    return head + objects + guid('3626B2758E66CF11A6D900AA0062CE6C') + bytes(34)


def pict():
    frame = struct.pack('>hhhh', 0, 0, 48, 64)
    v2 = bytes(512) + struct.pack('>H', 0) + frame + b'\x00\x11\x02\xff\x0c\x00' + bytes(24) + b'\x00\xff'
    v1 = struct.pack('>H', 0) + frame + b'\x11\x01\xff'
    return v2, v1


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_av_seeds.py FOLDER')
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    annotated, chain, dec = sun()
    qt, mp4 = movie(b'qt  ')[0], movie(b'isom')[1]
    mpeg2, mpeg1, dvd, elementary = program_streams()
    swf, cwf = flash()
    v2, v1 = pict()
    seeds = {
        'av-voice.voc': voc(),
        'av-sun.au': annotated,
        'av-sun-chain.au': chain,
        'av-dec.au': dec,
        'av-avr.avr': b'2BIT' + b'seed'.ljust(8, b'\0') + struct.pack('>HHHHHII', 0xFFFF, 16, 0xFFFF, 0, 0xFFFF, 22050, 16) + bytes(100),
        'av-tx16w.txw': b'LM8953' + bytes(16) + b'\x49\x01' + bytes(100),
        'av-module.mod': module(),
        'av-multitracker.mtm': b'MTM\x10' + b'seed'.ljust(20, b'\0') + struct.pack('<HBBHBB', 3, 1, 1, 0, 1, 0) + bytes(64),
        'av-screamtracker.stm': b'seed'.ljust(20, b'\0') + b'!Scream!\x1a' + bytes(40),
        'av-music.cmf': b'CTMF\x01\x01' + struct.pack('<HHHHH', 40, 48, 0, 0, 0) + bytes(20) + struct.pack('<HH', 1, 120) + b'seed\0' + bytes(16),
        'av-movie.mov': qt,
        'av-movie.mp4': mp4,
        'av-program2.mpg': mpeg2,
        'av-program1.mpg': mpeg1,
        'av-dvd.vob': dvd,
        'av-video.m2v': elementary,
        'av-flash.swf': swf,
        'av-flash-zlib.swf': cwf,
        'av-media.wmv': asf(),
        'av-picture2.pct': v2,
        'av-picture1.pct': v1,
        'av-metafile.gem': struct.pack('<HHHHHHHH', 0xFFFF, 24, 101, 2, 0, 0, 100, 100) + bytes(40),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
