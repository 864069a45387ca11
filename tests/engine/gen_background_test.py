#!/usr/bin/env python3
"""Checks the background database writer: the binary layout it writes,
fields cut on UTF-8 character boundaries with a warning, malformed rows
refused with "file:line: reason" and no output, and the project's own
background table building cleanly.

Usage: gen_background_test.py PATH/TO/gen_background.py SOURCE_DIR"""

import os
import struct
import subprocess
import sys
import tempfile

GEN, SOURCE = sys.argv[1], sys.argv[2]
HEADER = "number\tname\toriginator\tnotes\tview\tedit\tconvert\treferences"
SLOTS = [("originator", 0, 64), ("notes", 64, 512), ("view", 576, 256), ("edit", 832, 256),
         ("convert", 1088, 256), ("references", 1344, 512)]
RECORD = 1856

FORMATS = ("# a small format table\nnumber\tname\textensions\n"
           "0\tUnidentified\t\n1\tDisk Directory\t\n2\tGIF Image\t\n3\tTrailing Space \t\n4\tLast\t\n")


def row(n, name, originator="", notes="", view="", edit="", convert="", refs=""):
    return "\t".join([str(n), name, originator, notes, view, edit, convert, refs])


def run(table_text, formats_text=FORMATS):
    with tempfile.TemporaryDirectory() as tmp:
        fpath = os.path.join(tmp, "formats.tsv")
        tpath = os.path.join(tmp, "background.tsv")
        out = os.path.join(tmp, "zvengine.zvb")
        with open(fpath, "w", encoding="utf-8", newline="") as f:
            f.write(formats_text)
        with open(tpath, "wb") as f:
            f.write(table_text.encode("utf-8") if isinstance(table_text, str) else table_text)
        p = subprocess.run([sys.executable, GEN, "--formats", fpath, "--output", out, tpath],
                           capture_output=True, text=True)
        data = open(out, "rb").read() if os.path.exists(out) else None
        return p.returncode, p.stderr.replace(tpath, "background.tsv"), data


def field(data, index, name):
    for slot, offset, size in SLOTS:
        if slot == name:
            start = 64 + RECORD * index + offset
            raw = data[start:start + size]
            assert raw[-1] == 0, f"{name} of record {index} not terminated in its slot"
            return raw.split(b"\0", 1)[0].decode("utf-8")
    raise KeyError(name)


def check(cond, what, failures):
    if not cond:
        print(f"FAIL {what}")
        failures.append(what)


def test_layout(failures):
    table = "\n".join([HEADER, row(2, "GIF Image", "CompuServe", "notes of two", "view2", "edit2",
                                   "conv2", "refs2"),
                       row(3, "Trailing Space ", notes="only notes")]) + "\n"
    rc, err, data = run(table)
    check(rc == 0 and data is not None, f"layout: rc {rc} {err}", failures)
    if data is None:
        return
    check(len(data) == 64 + 5 * RECORD, f"layout: size {len(data)}", failures)
    check(struct.unpack_from("<I", data, 56)[0] == 5, "layout: count at offset 56", failures)
    check(err == "", f"layout: unexpected warnings {err}", failures)
    expected = {"originator": "CompuServe", "notes": "notes of two", "view": "view2", "edit": "edit2",
                "convert": "conv2", "references": "refs2"}
    for name, text in expected.items():
        check(field(data, 2, name) == text, f"layout: record 2 {name}", failures)
    check(field(data, 3, "notes") == "only notes", "layout: record 3 notes", failures)
    check(data[64:64 + 2 * RECORD] == bytes(2 * RECORD), "layout: formats without a row are empty",
          failures)
    check(data[64 + 4 * RECORD:] == bytes(RECORD), "layout: last record empty", failures)


def test_cutting(failures):
    # "é" is two bytes: 62 ASCII bytes and one "é" do not fit 63 bytes, so
    # the cut must fall before the "é", never inside it.
    originator = "a" * 62 + "é" + "b"
    notes = "€" * 200  # three bytes each: 600 bytes
    rc, err, data = run(HEADER + "\n" + row(4, "Last", originator, notes) + "\n")
    check(rc == 0 and data is not None, f"cutting: rc {rc} {err}", failures)
    if data is None:
        return
    check(field(data, 4, "originator") == "a" * 62, "cutting: originator cut before the two-byte character",
          failures)
    check(field(data, 4, "notes") == "€" * 170, "cutting: notes cut to whole characters (510 bytes)", failures)
    lines = err.splitlines()
    check(len(lines) == 2 and all(line.startswith("background.tsv:2: warning: ") for line in lines),
          f"cutting: one warning per cut field, got {err!r}", failures)


# (description, table text, expected line, words in the reason)
BAD = [
    ("wrong header", HEADER.replace("notes", "note") + "\n", 1, "header"),
    ("too few fields", HEADER + "\n2\tGIF Image\tX\n", 2, "3 fields"),
    ("unknown format", HEADER + "\n" + row(5, "Nothing", "X") + "\n", 2, "not in the format table"),
    ("name differs", HEADER + "\n" + row(2, "PNG Image", "X") + "\n", 2, "differs"),
    ("trailing space lost", HEADER + "\n" + row(3, "Trailing Space", "X") + "\n", 2, "differs"),
    ("duplicate", HEADER + "\n" + row(2, "GIF Image", "X") + "\n" + row(2, "GIF Image", "Y") + "\n", 3,
     "second row"),
    ("not a number", HEADER + "\n" + row("02", "GIF Image", "X") + "\n", 2, "not a format number"),
    ("empty row", HEADER + "\n" + row(2, "GIF Image") + "\n", 2, "states nothing"),
    ("control character", HEADER + "\n" + row(2, "GIF Image", "a\x01b") + "\n", 2, "control character"),
    ("CR/LF", (HEADER + "\n" + row(2, "GIF Image", "X") + "\n").replace("\n", "\r\n"), 1, "CR/LF"),
    ("not UTF-8", (HEADER + "\n").encode() + b"2\tGIF Image\t\xff\t\t\t\t\t\n", 2, "UTF-8"),
]


def test_refusals(failures):
    for what, text, line, words in BAD:
        rc, err, data = run(text)
        first = err.splitlines()[0] if err else ""
        check(rc == 1 and data is None and f"background.tsv:{line}: " in first and words in first,
              f"{what}: rc {rc}, written {data is not None}, stderr {err.strip()[:200]}", failures)


def test_project_table(failures):
    knowledge = os.path.join(SOURCE, "engine", "knowledge", "data")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "zvengine.zvb")
        p = subprocess.run([sys.executable, GEN, "--formats", os.path.join(knowledge, "formats.tsv"),
                            "--output", out, os.path.join(knowledge, "background.tsv")],
                           capture_output=True, text=True)
        check(p.returncode == 0 and p.stderr == "",
              f"project table builds without errors or cuts: {p.stderr.strip()[:300]}", failures)
        if p.returncode == 0:
            data = open(out, "rb").read()
            count = struct.unpack_from("<I", data, 56)[0]
            check(count == 4877 and len(data) == 64 + count * RECORD, "project table: one record per format",
                  failures)
            filled = sum(1 for i in range(count) if data[64 + i * RECORD:64 + (i + 1) * RECORD] != bytes(RECORD))
            check(filled >= 100, f"project table: {filled} formats with a background", failures)


def main():
    failures = []
    test_layout(failures)
    test_cutting(failures)
    test_refusals(failures)
    test_project_table(failures)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
