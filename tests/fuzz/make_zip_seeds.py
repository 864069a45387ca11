#!/usr/bin/env python3
"""Writes small zip archives into a folder as seeds for the identify fuzz
target: zip-packaged documents (Office Open XML with content types and
properties, OpenDocument with "mimetype" and meta.xml, an e-book, a Java
archive, iWork), streamed entries, Zip64 sizes, a prefixed archive, an
encrypted flag and advanced compression, so that the fuzzer starts inside
every walk of the zip interpreter.

    make_zip_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/zip-*.zip were written by it.
"""
import io
import os
import struct
import sys
import zipfile

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.ms-word.document.macroEnabled.main+xml"/></Types>')
CORE = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T &amp; t</dc:title><dc:creator>A</dc:creator>'
    '<cp:category>c</cp:category></cp:coreProperties>')
APP = (
    '<?xml version="1.0"?><Properties '
    'xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
    '<Application>W</Application><Pages>1</Pages></Properties>')
CUSTOM = (
    '<?xml version="1.0"?><Properties '
    'xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties">'
    '<property name="Date completed"><vt:filetime>2024</vt:filetime></property></Properties>')
META = (
    '<?xml version="1.0"?><office:document-meta '
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"><office:meta>'
    '<dc:title>T</dc:title><meta:initial-creator>A</meta:initial-creator>'
    '<meta:document-statistic meta:page-count="3"/></office:meta></office:document-meta>')


def archive(members, compression=zipfile.ZIP_STORED, stream=False, zip64=False):
    buffer = io.BytesIO()
    target = buffer
    if stream:
        class Unseekable(io.RawIOBase):
            def writable(self):
                return True

            def write(self, b):
                return buffer.write(b)
        target = Unseekable()
    with zipfile.ZipFile(target, 'w', compression) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = compression
            with z.open(info, 'w', force_zip64=zip64) as f:
                f.write(data.encode() if isinstance(data, str) else data)
    return buffer.getvalue()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    word = [('[Content_Types].xml', CONTENT_TYPES), ('_rels/.rels', '<r/>'), ('word/document.xml', '<w/>'),
            ('word/_rels/document.xml.rels', '<r/>'), ('word/vbaProject.bin', 'V'),
            ('docProps/core.xml', CORE), ('docProps/app.xml', APP), ('docProps/custom.xml', CUSTOM)]
    seeds = {
        'docm.zip': archive(word, zipfile.ZIP_DEFLATED),
        'docm_streamed.zip': archive(word, zipfile.ZIP_DEFLATED, stream=True),
        'docm_zip64.zip': archive(word, zip64=True),
        'xlsb.zip': archive([('xl/workbook.bin', 'b'), ('xl/_rels/workbook.bin.rels', '<r/>')]),
        'odt.zip': archive([('mimetype', 'application/vnd.oasis.opendocument.text'), ('meta.xml', META)]),
        'sxc.zip': archive([('content.xml', '<c/>'), ('META-INF/manifest.xml',
                            '<manifest:file-entry manifest:media-type="application/vnd.sun.xml.calc" '
                            'manifest:full-path="/"/>')]),
        'epub.zip': archive([('META-INF/container.xml', '<c/>'), ('mimetype', 'application/epub+zip')]),
        'jar.zip': archive([('META-INF/MANIFEST.MF', 'Manifest-Version: 1.0\n'), ('a/B.class', b'\xca\xfe')]),
        'pages.zip': archive([('QuickLook/Thumbnail.jpg', b'\xff\xd8'),
                              ('buildVersionHistory.plist', '<string>pages-1</string>')], zipfile.ZIP_DEFLATED),
        'plain.zip': archive([('pkg/', ''), ('pkg/a.txt', 'text')]),
    }
    plain = seeds['plain.zip']
    # General purpose flag bit 0 (encrypted) on the second member, in its
    # local header and its central directory entry.
    encrypted = bytearray(plain)
    encrypted[plain.index(b'PK\x03\x04', 4) + 6] |= 1
    encrypted[plain.index(b'PK\x01\x02', plain.index(b'PK\x01\x02') + 4) + 8] |= 1
    seeds['encrypted.zip'] = bytes(encrypted)
    # Compression method 95 (xz) and version 6.3 on the first member.
    seeds['advanced.zip'] = plain[:4] + struct.pack('<H', 63) + plain[6:8] + struct.pack('<H', 95) + plain[10:]
    seeds['spanned.zip'] = b'PK\x07\x08' + plain
    for name, data in seeds.items():
        with open(os.path.join(folder, 'zip-' + name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
