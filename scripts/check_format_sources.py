#!/usr/bin/env python3
"""Checks the PRONOM rows of engine/knowledge/data/format_sources.tsv against
the PRONOM signature file: each named PUID must exist, and its entry must
share an extension or a telling name word with our record. A row that does
neither is most likely a slip of the identifier (a neighbouring PUID), which
silently ties our format to another kind of file.

  scripts/check_format_sources.py [--pronom DROID_SignatureFile.xml]

Exits 1 and lists the rows when any fails; exits 0 with a note when the
reference file is not there. Rows judged by hand in spite of the rule are
listed in KNOWN below with the reason.
"""
import argparse
import html
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "engine", "knowledge", "data")
DEFAULT_PRONOM = os.path.join(ROOT, "..", "shared", "reference", "pronom-droid",
                              "DROID_SignatureFile_V122.xml")

# (format, PUID): why the pair stands although it shares no extension or word.
KNOWN = {
    ("291", "x-fmt/410"): "16-bit Windows libraries are New Executables",
    ("1251", "fmt/690"): "64-bit shared objects are ELF files",
    ("1251", "fmt/691"): "64-bit shared objects are ELF files",
    ("2265", "fmt/688"): "32-bit shared objects are ELF files",
    ("2265", "fmt/689"): "32-bit shared objects are ELF files",
    ("1015", "fmt/204"): "RealVideo clips are RealMedia streams",
    ("999", "fmt/1045"): "Q&A Write is the word processor of Q&A",
    ("2345", "x-fmt/16"): "UTF-16BE text is Unicode text",
    ("2733", "x-fmt/16"): "UTF-32LE text is Unicode text",
    ("2734", "x-fmt/16"): "UTF-32BE text is Unicode text",
}

# Words that say nothing about which format an entry is.
COMMON = {"file", "format", "image", "data", "document", "version", "the", "and",
          "for", "microsoft", "windows", "with", "text"}


def words(name):
    return {w for w in re.findall(r"[a-z0-9]+", name.lower()) if len(w) >= 3 and w not in COMMON}


def read_pronom(path):
    text = open(path, encoding="utf-8").read()
    entries = {}
    for m in re.finditer(r"<FileFormat\b([^>]*?)(/>|>(.*?)</FileFormat>)", text, re.S):
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', m.group(1)))
        if "PUID" in attrs:
            body = m.group(3) or ""
            exts = {e.lower() for e in re.findall(r"<Extension>([^<]*)</Extension>", body)}
            entries[attrs["PUID"]] = (html.unescape(attrs.get("Name", "")), exts)
    return entries


def read_records():
    records = {}
    for line in open(os.path.join(DATA, "formats.tsv"), encoding="utf-8"):
        if line.startswith("#") or line.startswith("number\t"):
            continue
        f = line.rstrip("\n").split("\t")
        exts = {e.rstrip("!").lower() for e in f[2].split(";") if e} if len(f) > 2 else set()
        records[f[0]] = (f[1], exts)
    return records


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--pronom", default=DEFAULT_PRONOM)
    args = ap.parse_args()
    if not os.path.exists(args.pronom):
        print(f"note: {args.pronom} is not there; nothing checked")
        return 0
    pronom = read_pronom(args.pronom)
    records = read_records()
    failures = []
    for number, line in enumerate(open(os.path.join(DATA, "format_sources.tsv"), encoding="utf-8"), 1):
        f = line.rstrip("\n").split("\t")
        if len(f) < 3 or f[1] != "pronom":
            continue
        fmt, puid = f[0], f[2]
        if (fmt, puid) in KNOWN:
            continue
        if puid not in pronom:
            failures.append(f"format_sources.tsv:{number}: {puid} is not in the PRONOM signature file")
            continue
        their_name, their_exts = pronom[puid]
        our_name, our_exts = records.get(fmt, ("", set()))
        if not (their_exts & our_exts) and not (words(their_name) & words(our_name)):
            failures.append(f"format_sources.tsv:{number}: format {fmt} '{our_name}' is mapped to {puid} "
                            f"'{their_name}' ({', '.join(sorted(their_exts)) or 'no extension'}), "
                            "which shares no extension and no name word with it")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
