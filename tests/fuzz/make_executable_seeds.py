#!/usr/bin/env python3
"""Writes small executables, disk images and wrapped files into a folder as
seeds for the identify fuzz target, built from their documented layouts:
PE images (32- and 64-bit, a library, a .NET assembly by its CLR header, a
self-extractor with appended data) with a version resource behind the
resource directory, an NE program with a 16-bit version resource behind its
resource table, LE and LX headers, FAT12 and FAT32 boot sectors, TeleDisk,
Virtual PC, MacBinary, UU-encoded, BinHex, tar and hash database headers, so
that the fuzzer starts inside every walk of those interpreters.

    make_executable_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/exe-*.bin and disk-*.bin were
written by it.
"""
import os
import struct
import sys


def pad(data, size):
    return data + b"\0" * (size - len(data))


def align4(data):
    return pad(data, (len(data) + 3) & ~3)


def node(wide, key, value, value_length, text, children):
    """A version resource node: length, value length, (type,) key, value,
    children, each part aligned to four bytes."""
    if wide:
        head = struct.pack("<HH", value_length, 1 if text else 0) + key.encode("utf-16-le") + b"\0\0"
    else:
        head = struct.pack("<H", value_length) + key.encode("ascii") + b"\0"
    body = align4(b"\0\0" + head) + value
    for child in children:
        body = align4(body) + child
    return struct.pack("<H", len(body)) + body[2:]


def version_resource(wide):
    def entry(key, value):
        raw = value.encode("utf-16-le") + b"\0\0" if wide else value.encode("ascii") + b"\0"
        return node(wide, key, raw, len(value) + 1, True, [])

    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, 0x00020003, 0x00010004, 0x00060007, 0x00080009,
                        0x3F, 0, 0x40004, 1, 0, 0, 0)
    table = node(wide, "040904E4", b"", 0, True,
                 [entry("CompanyName", "Seed Works"), entry("FileDescription", "Fuzz seed"),
                  entry("SpecialBuild", "x1")])
    info = node(wide, "StringFileInfo", b"", 0, True, [table])
    return node(wide, "VS_VERSION_INFO", fixed, 52, False, [info])


def pe(is64=False, library=False, clr=False, appended=b"", section=b".rsrc"):
    """A PE image with one resource section: root -> type 16 -> name 1 ->
    language 0x409 -> data entry -> version resource."""
    rva, pe_at, raw = 0x1000, 0x80, 0x400
    version = version_resource(True)
    rsrc = b""
    for entry_id, target in ((16, 0x80000018), (1, 0x80000030), (0x409, 0x48)):
        rsrc += struct.pack("<IIIHHII", 0, 0, 0, 0, 1, entry_id, target)
    rsrc += struct.pack("<IIII", rva + 0x58, len(version), 0, 0) + version
    rsrc = pad(rsrc, 0x200)

    optional_size = (112 if is64 else 96) + 8 * 16
    header = pad(b"MZ", 60) + struct.pack("<I", pe_at)
    header = pad(header, pe_at)
    header += b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664 if is64 else 0x14C, 1, 0, 0, 0, optional_size,
                                      0x0102 | (0x2000 if library else 0))
    optional = bytearray(optional_size)
    struct.pack_into("<HBB", optional, 0, 0x20B if is64 else 0x10B, 2, 40)
    struct.pack_into("<I", optional, 60, 0x200)
    dirs = 112 if is64 else 96
    struct.pack_into("<I", optional, dirs - 4, 16)
    struct.pack_into("<II", optional, dirs + 16, rva, 0x200)
    if clr:
        struct.pack_into("<II", optional, dirs + 112, rva + 0x180, 72)
    header += bytes(optional)
    header += pad(section, 8) + struct.pack("<IIII", 0x200, rva, 0x200, raw) + b"\0" * 16
    return pad(header, raw) + rsrc + appended


def ne():
    """An NE program with module name, description and an RT_VERSION
    resource (shift 4, offset 0x20, length 0x10)."""
    at = 0x40
    head = bytearray(64)
    head[0:4] = b"NE\x05\x0a"
    struct.pack_into("<H", head, 12, 0x0302)
    struct.pack_into("<HH", head, 36, 0x40, 0x60)
    struct.pack_into("<I", head, 44, 0x100)
    data = pad(b"MZ", 60) + struct.pack("<I", at) + bytes(head)
    data += struct.pack("<HHHIHHHHIH", 4, 0x8010, 1, 0, 0x20, 0x10, 0x30, 0x8001, 0, 0)
    data = pad(data, at + 0x60) + b"\x05HELLO\0"
    data = pad(data, 0x100) + b"\x11Hello for Windows\0"
    return pad(pad(data, 0x200) + version_resource(False), 0x300)


def linear(signature, system, flags):
    return pad(pad(b"MZ", 60) + struct.pack("<I", 0x80), 0x80) + pad(
        signature + b"\0" * 8 + struct.pack("<H", system) + b"\0" * 4 + struct.pack("<I", flags), 0x180)


def boot_sector(media, label, sectors, per_track, fat32=False):
    bpb = struct.pack("<3s8sHBHBHHBHHH", b"\xEB\x3C\x90", b"MSWIN4.1", 512, 1, 1, 2,
                      0 if fat32 else 224, sectors, media, 0 if fat32 else 9, per_track, 2)
    sector = bytearray(pad(bpb, 512))
    sector[54:62] = label
    sector[510:512] = b"\x55\xAA"
    return bytes(sector) + b"\xF0\xFF\xFF" + b"\0" * 509


def macbinary():
    head = bytearray(128)
    head[1] = 8
    head[2:10] = b"Read Me!"
    head[65:73] = b"TEXTttxt"
    struct.pack_into(">II", head, 83, 300, 0)
    head[102:106] = b"mBIN"  # MacBinary III
    return bytes(head) + pad(b"d" * 300, 384)


def seeds():
    return {
        "exe-pe32.bin": pe(),
        "exe-pe64-library.bin": pe(is64=True, library=True),
        "exe-pe32-dotnet.bin": pe(clr=True),
        "exe-pe32-rar-sfx.bin": pe(appended=b"Rar!\x1a\x07\x00" + b"\0" * 32),
        "exe-pe32-upx.bin": pe(section=b"UPX0"),
        "exe-ne.bin": ne(),
        "exe-le-vxd.bin": linear(b"LE", 4, 0x28000),
        "exe-lx-library.bin": linear(b"LX", 1, 0x8000),
        "exe-dos.bin": pad(b"MZ\x00\x02", 64),
        "disk-fat12-144.bin": boot_sector(0xF0, b"FAT12   ", 2880, 18),
        "disk-fat12-360.bin": boot_sector(0xFD, b"FAT12   ", 720, 9),
        "disk-fat32.bin": boot_sector(0xF8, b"FAT32   ", 0, 63, fat32=True),
        "disk-teledisk.bin": b"TD\0\0\x15\x02\x04\0\0\x02" + b"\0" * 54,
        "disk-vhd-fixed.bin": pad(b"\0" * 1024 + pad(b"conectix", 60) + struct.pack(">I", 2), 1536),
        "disk-vhd-dynamic.bin": pad(pad(b"conectix", 512) + b"cxsparse", 1024),
        "disk-macbinary.bin": macbinary(),
        "disk-uuencoded.bin": b"begin 644 notes.txt\nM86)C9&4@=&AE(&)O9'D*\n`\nend\n",
        "disk-binhex.bin": b"(This file must be converted with BinHex 4.0)\r\n:!!!!!!!!:\r\n",
        "disk-hashdb.bin": pad(pad(b"Varnix Hash Database File", 40) + b"12/12/26\0\0\x07\x02" +
                               struct.pack("<I", 1) + b"Seed", 272),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_executable_seeds.py FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(sys.argv[1], name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
