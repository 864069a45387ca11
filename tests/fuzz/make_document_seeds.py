#!/usr/bin/env python3
"""Writes small PDF documents into a folder as seeds for the identify fuzz
target: a table-and-trailer file with an information dictionary, one whose
cross-reference and information dictionary sit in compressed streams (PNG
row predictor, object stream), an incremental update chained by /Prev, an
encrypted trailer, an XMP packet naming PDF/A-2b, and one prefixed by a MIME
type line, so that the fuzzer starts inside every walk of the PDF
interpreter; and word processor and page description files: WordPerfect
prefixes (document, graphic with its start record, an encrypted PlanPerfect
worksheet), PostScript and EPS with their structuring comments, a DOS EPS
binary header, a PJL job that enters PostScript, and WordStar, MASS-11 and
Write headers with their end marks.

    make_document_seeds.py FOLDER

The seeds in tests/fuzz/seeds/fuzz_identify/doc-* were written by it.
"""
import os
import struct
import sys
import zlib


def pdf(objects, trailer, version=b'1.4', prefix=b''):
    out = b'%PDF-' + version + b'\n%\xe2\xe3\xcf\xd3\n'
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % i + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for o in offsets:
        out += b'%010d 00000 n \n' % o
    out += b'trailer\n<< /Size %d /Root 1 0 R ' % (len(objects) + 1) + trailer + b' >>\n'
    out += b'startxref\n%d\n%%%%EOF\n' % xref
    return prefix + out


CATALOG = b'<< /Type /Catalog /Pages 3 0 R >>'
PAGES = b'<< /Type /Pages /Kids [] /Count 0 >>'
INFO = (b'<< /Title (A \\(title\\) \\101) /Author <FEFF004A006F> /CreationDate (D:20050312101500+01\'00\') '
        b'/Company (ACME) >>')


def streams_pdf():
    """PDF 1.5: objects 2 (info) and 3 (pages) in an object stream, the
    cross-reference in a stream with a PNG Up predictor."""
    head = b'%PDF-1.5\n'
    objs = {}
    body = head
    objs[1] = len(body)
    body += b'1 0 obj\n' + CATALOG + b'\nendobj\n'
    inner = [INFO, PAGES]
    table = b''
    data = b''
    for n, o in zip((2, 3), inner):
        table += b'%d %d ' % (n, len(data))
        data += o + b' '
    packed = zlib.compress(table + data)
    objs[4] = len(body)
    body += (b'4 0 obj\n<< /Type /ObjStm /N 2 /First %d /Filter /FlateDecode /Length %d >>\nstream\n'
             % (len(table), len(packed)) + packed + b'\nendstream\nendobj\n')
    xref_at = len(body)
    rows = [(0, 0, 0), (1, objs[1], 0), (2, 4, 0), (2, 4, 1), (1, objs[4], 0), (1, xref_at, 0)]
    raw = b''
    previous = b'\0' * 4
    for t, a, b in rows:
        row = struct.pack('>BHB', t, a, b)
        raw += b'\x02' + bytes((x - y) & 0xFF for x, y in zip(row, previous))
        previous = row
    packed = zlib.compress(raw)
    body += (b'5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R /Info 2 0 R /Filter /FlateDecode '
             b'/DecodeParms << /Columns 4 /Predictor 12 >> /Length %d >>\nstream\n' % len(packed)
             + packed + b'\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n' % xref_at)
    return body


def updated_pdf():
    base = pdf([CATALOG, INFO, PAGES], b'/Info 2 0 R')
    first_xref = int(base.rsplit(b'startxref\n', 1)[1].split(b'\n')[0])
    at = len(base)
    base += b'4 0 obj\n<< /Title (Updated) >>\nendobj\n'
    xref = len(base)
    base += b'xref\n4 1\n%010d 00000 n \ntrailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R /Prev %d >>\n' % (at, first_xref)
    base += b'startxref\n%d\n%%%%EOF\n' % xref
    return base


def main():
    folder = sys.argv[1]
    xmp = (b'<< /Type /Metadata /Subtype /XML >>\nstream\n<x:xmpmeta><rdf:RDF><rdf:Description '
           b'pdfaid:part="2" pdfaid:conformance="B"/></rdf:RDF></x:xmpmeta>\nendstream')
    seeds = {
        'doc-pdf-table.bin': pdf([CATALOG, INFO, PAGES], b'/Info 2 0 R'),
        'doc-pdf-streams.bin': streams_pdf(),
        'doc-pdf-update.bin': updated_pdf(),
        'doc-pdf-encrypted.bin': pdf([CATALOG, INFO, PAGES, b'<< /Filter /Standard /V 2 /R 3 >>'],
                                     b'/Info 2 0 R /Encrypt 4 0 R'),
        'doc-pdf-pdfa.bin': pdf([CATALOG, INFO, PAGES, xmp], b'/Info 2 0 R', b'1.7'),
        'doc-pdf-mime.bin': pdf([CATALOG, INFO, PAGES], b'/Info 2 0 R',
                                prefix=b'Content-Type: application/pdf\r\n\r\n'),
    }
    wpc = lambda product, kind, order, key=0: (b'\xffWPC' + struct.pack('<I', 16) + bytes((product, kind, 2, 1))
                                                + struct.pack('>H', key) + bytes((0, order)))
    comments = (b'%%Creator: seed maker\n%%CreationDate: D:20050312101500\n%%Title: Seed\n%%Pages: 2\n'
                b'%%BoundingBox: 0 0 612 792\n%%LanguageLevel: 2\n%%EndComments\nshowpage\n')
    eps = b'%!PS-Adobe-3.0 EPSF-3.0\n' + comments
    seeds.update({
        'doc-wp-document.bin': wpc(1, 10, 2) + b'\x00' * 48,
        'doc-wp-graphic.bin': wpc(1, 22, 0)[:10] + b'\x01\x00\x00\x00\x00\x00'
                              + b'\x0f\x06\x01\x00\x79\x29\x06\x12' + b'\x00' * 16,
        'doc-wp-planperfect.bin': wpc(9, 10, 2, 0x1234) + b'\x00' * 48,
        'doc-ps-comments.bin': b'%!PS-Adobe-3.0\n' + comments,
        'doc-eps-comments.bin': eps,
        'doc-eps-dos.bin': b'\xc5\xd0\xd3\xc6' + struct.pack('<IIIIII', 32, len(eps), 0, 0, 0, 0) + b'\xff\xff' + eps[:-2],
        'doc-pjl-postscript.bin': (b'\x1b%-12345X@PJL JOB NAME = "seed"\r\n@PJL SET RESOLUTION = 600\r\n'
                                   b'@PJL ENTER LANGUAGE = POSTSCRIPT\r\n' + b'%!PS-Adobe-3.0\n' + comments
                                   + b'\x1b%-12345X'),
        'doc-wordstar.bin': bytes((29, 125, 0, 0, 0x51)) + b'\x00' * 120 + bytes((125, 0, 29)) + b'text\r\n\x1a',
        'doc-mass11.bin': b'\x00' * 32 + b'WPT' + b'\x00' * 29 + b'\x83\x81\x04\x00\x00\x00\x00',
        'doc-write.bin': (b'\x31\xbe\x00\x00\x00\xab' + b'\x00' * 8 + struct.pack('<IH', 0x100, 3)
                          + b'\x00' * 2 + struct.pack('<H', 2) + b'\x00' * 74 + struct.pack('<H', 4)
                          + b'\x00' * 30 + b'Text of the document.\r\n'.ljust(128, b'\x00')
                          + bytes((6, 0, 0)) + struct.pack('<HH', 15840, 12240) + b'\x00' * 121),
    })
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
