#!/usr/bin/env python3
"""Checks that scripts/pronom_rows.py turns small DROID signatures into
rows that find exactly the files the signature finds: one row per choice
(alternatives, gap widths, byte ranges, offsets), a text search only for a
range of offsets from the start, and none where a row would say more or
less. Usage: pronom_rows_test.py PATH/TO/scripts"""

import os
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, sys.argv[1])
import pronom_rows as P  # noqa: E402

failures = []


def signature(*subs, ref="BOFoffset"):
    """An InternalSignature of one byte sequence; each sub is (min, max,
    anchor hex, [(side, position, min gap, max gap, hex)])."""
    ns = P.NS
    sig = ET.Element(ns + "InternalSignature", ID="1")
    seq = ET.SubElement(sig, ns + "ByteSequence", Reference=ref)
    for k, (lo, hi, anchor, frags) in enumerate(subs, 1):
        attrs = {"Position": str(k), "SubSeqMinOffset": str(lo)}
        if hi is not None:
            attrs["SubSeqMaxOffset"] = str(hi)
        sub = ET.SubElement(seq, ns + "SubSequence", attrs)
        ET.SubElement(sub, ns + "Sequence").text = anchor
        for side, pos, glo, ghi, text in frags:
            f = ET.SubElement(sub, ns + side + "Fragment", Position=str(pos),
                              MinOffset=str(glo), MaxOffset=str(ghi))
            f.text = text
    return sig


def rows_of(sig):
    rows, why = P.propose_all(sig)
    return [r[:4] for r in rows], why


def expect(name, sig, want_rows=None, want_reason=None):
    rows, why = rows_of(sig)
    if want_rows is not None and sorted(rows) != sorted(want_rows):
        failures.append(f"{name}: rows {rows}, expected {want_rows}")
    if want_reason is not None and (rows or want_reason not in why):
        failures.append(f"{name}: rows {rows} / reason '{why}', expected "
                        f"no row because '{want_reason}'")


# A gap of one to two bytes: one masked row per width.
expect("gap widths", signature(
    (0, 0, "41424344", [("Right", 1, 1, 2, "45464748")])),
    [(0, 0, 0x1EF, "41 42 43 44 .. 45 46 47 48"),
     (0, 0, 0x3CF, "41 42 43 44 .. .. 45 46 47 48")])

# Alternatives and a byte range together: every choice, nothing else.
expect("alternatives and a range", signature(
    (0, 0, "41424344", [("Right", 1, 0, 0, "[30:31]"),
                        ("Left", 1, 0, 0, "58"), ("Left", 1, 0, 0, "59")])),
    [(0, 0, 0x3F, "58 41 42 43 44 30"), (0, 0, 0x3F, "58 41 42 43 44 31"),
     (0, 0, 0x3F, "59 41 42 43 44 30"), (0, 0, 0x3F, "59 41 42 43 44 31")])

# A range of offsets that starts at 2: one row per offset, never a search
# (which would also find the text at offsets 0 and 1).
expect("offsets from 2", signature((2, 3, "414243444546", [])),
       [(0, 2, 0x3F, "41 42 43 44 45 46"), (0, 3, 0x3F, "41 42 43 44 45 46")])

# From the start up to an offset: a text search through offset + length.
expect("search", signature((0, 100, "4142434445464748", [])),
       [(4, 108, 0xFF, "41 42 43 44 45 46 47 48")])
# The search reads a zero byte as a space, and a text of letters each
# followed by a zero byte as UTF-16 (comparing every other byte): neither
# may become a search.
expect("search with a space", signature((0, 100, "4142432044454647", [])),
       want_reason="variable offset")
expect("search with a zero", signature((0, 100, "4142430044454647", [])),
       want_reason="variable offset")
expect("search of a UTF-16 text", signature((0, 100, "4100420043004400", [])),
       want_reason="variable offset")
# A short text only in a short window; no search without a bound.
expect("short text, long window", signature((0, 1000, "414243444546", [])),
       want_reason="variable offset")
expect("short text, short window", signature((0, 8, "414243444546", [])),
       [(4, 14, 0x3F, "41 42 43 44 45 46")])
expect("unbounded", signature((0, None, "4142434445464748", [])),
       want_reason="variable offset")

# Too many choices: nothing, rather than some of them.
expect("too many choices", signature(
    (0, 0, "41424344", [("Right", 1, 0, 0, "[30:39][30:39]")])),
    want_reason=f"more than {P.MAX_CHOICES} choices")
# A negated byte cannot be written as a row.
expect("negation", signature(
    (0, 0, "41424344", [("Right", 1, 0, 0, "[!00]")])),
    want_reason="byte ranges or alternatives")

# The owners list gives a signature's rows to the format it names, and to
# it only the rows holding the given bytes.
with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
    f.write("fmt/1 7 10 61 73 63   # comment\nfmt/1 7 11 62 69 6E\n")
owners = P.load_owners(f.name)
os.unlink(f.name)
said = []
cases = [(10, "41 61 73 63", True), (11, "41 61 73 63", False),
         (11, "41 62 69 6E", True), (12, "41 62 69 6E", False)]
for fmt, tokens, keep in cases:
    if P.owned_by(owners, fmt, "fmt/1", "7", tokens, said.append) != keep:
        failures.append(f"owners: format {fmt}, {tokens}: expected {keep}")
if not P.owned_by(owners, 12, "fmt/2", "7", "41", said.append):
    failures.append("owners: a signature without owner lines was refused")

for line in failures:
    print("FAIL " + line)
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
