#!/usr/bin/env python3
"""Writes the background database "zvengine.zvb" from its text table.

Usage: gen_background.py --formats formats.tsv --output zvengine.zvb background.tsv

The text table (background.tsv) has one row per format that has a
background; its columns are listed in the file's own header comment. Every
row is checked against the format table: the number must name a format and
the name column must equal that format's name, so that a row can never land
on the wrong format. A malformed row is reported as "file:line: reason" on
stderr and the exit status is 1; the output is then not written.

A field longer than its slot is cut on a UTF-8 character boundary, with a
warning "file:line: warning: ..." on stderr; the build goes on.

Output layout (little-endian): 56 header bytes (an identification text and
the layout version), a u32 record count at offset 56, a u32 zero, then one
record of 1,856 bytes per format number, from 0 to the last format of the
format table. A format without a row gets a record of empty texts. Each
record holds six NUL-terminated texts in slots of 64, 512, 256, 256, 256 and
512 bytes: originator, notes, view, edit and convert software, references.
"""

import os
import struct
import sys
import tempfile

COLUMNS = ["number", "name", "originator", "notes", "view", "edit", "convert", "references"]
# (column, slot size in bytes including the terminator)
SLOTS = [("originator", 64), ("notes", 512), ("view", 256), ("edit", 256),
         ("convert", 256), ("references", 512)]
RECORD_SIZE = sum(size for _, size in SLOTS)
HEADER_SIZE = 64
IDENTIFICATION = b"Varnix background database\x00"
LAYOUT_VERSION = 1

assert RECORD_SIZE == 1856


class RowError(Exception):
    def __init__(self, path, line, reason):
        super().__init__(f"{path}:{line}: {reason}")


def data_lines(path):
    """(line number, text) of the lines that are neither comments nor blank."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        raise RowError(path, 1, "file begins with a byte order mark; save it as UTF-8 without one")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        line = raw[:e.start].count(b"\n") + 1
        raise RowError(path, line, "not valid UTF-8") from None
    for number, line in enumerate(text.split("\n"), start=1):
        if line.endswith("\r"):
            raise RowError(path, number, "line ends with CR/LF; use LF only")
        if line == "" or line.startswith("#"):
            continue
        yield number, line


def read_format_names(path):
    """Format number -> name from formats.tsv (columns number, name, ...)."""
    names = {}
    header_seen = False
    for line_no, line in data_lines(path):
        fields = line.split("\t")
        if not header_seen:
            header_seen = True
            if fields[:2] != ["number", "name"]:
                raise RowError(path, line_no, "format table header must begin with number, name")
            continue
        try:
            names[int(fields[0])] = fields[1] if len(fields) > 1 else ""
        except ValueError:
            raise RowError(path, line_no, f"'{fields[0]}' is not a format number") from None
    if not names:
        raise RowError(path, 1, "format table has no rows")
    return names


def cut_utf8(text, limit):
    """The UTF-8 bytes of text, cut to at most limit bytes without splitting
    a character."""
    data = text.encode("utf-8")
    if len(data) <= limit:
        return data
    end = limit
    while end > 0 and (data[end] & 0xC0) == 0x80:
        end -= 1
    return data[:end]


def read_backgrounds(path, names, warn):
    """Format number -> record bytes, from the background table."""
    records = {}
    header_seen = False
    for line_no, line in data_lines(path):
        fields = line.split("\t")
        if not header_seen:
            header_seen = True
            if fields != COLUMNS:
                raise RowError(path, line_no, "header must be: " + " ".join(COLUMNS))
            continue
        if len(fields) != len(COLUMNS):
            raise RowError(path, line_no, f"{len(fields)} fields, expected {len(COLUMNS)}")
        row = dict(zip(COLUMNS, fields))
        text = row["number"]
        if not text.isdigit() or (len(text) > 1 and text.startswith("0")):
            raise RowError(path, line_no, f"'{text}' is not a format number")
        number = int(text)
        if number not in names:
            raise RowError(path, line_no, f"format {number} is not in the format table")
        if row["name"] != names[number]:
            raise RowError(path, line_no,
                           f"name '{row['name']}' differs from format {number}'s name '{names[number]}'")
        if number in records:
            raise RowError(path, line_no, f"second row for format {number}")
        if all(row[column] == "" for column, _ in SLOTS):
            raise RowError(path, line_no, "row states nothing")
        record = bytearray()
        for column, size in SLOTS:
            value = row[column]
            if any(ord(c) < 0x20 for c in value):
                raise RowError(path, line_no, f"{column}: control character in the text")
            data = cut_utf8(value, size - 1)
            if len(data) < len(value.encode("utf-8")):
                warn(f"{path}:{line_no}: warning: {column} of format {number} cut from "
                     f"{len(value.encode('utf-8'))} to {len(data)} bytes (slot of {size})")
            record += data + bytes(size - len(data))
        records[number] = bytes(record)
    if not header_seen:
        raise RowError(path, 1, "no header line")
    return records


def build(records, count):
    header = IDENTIFICATION + struct.pack("<I", LAYOUT_VERSION)
    header += bytes(56 - len(header))
    header += struct.pack("<II", count, 0)
    assert len(header) == HEADER_SIZE
    empty = bytes(RECORD_SIZE)
    return header + b"".join(records.get(n, empty) for n in range(count))


def write_atomically(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".zvb-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temp, 0o666 & ~umask)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def main(argv):
    args = argv[1:]
    try:
        formats = args[args.index("--formats") + 1]
        output = args[args.index("--output") + 1]
        rest = [a for i, a in enumerate(args)
                if a not in ("--formats", "--output") and (i == 0 or args[i - 1] not in ("--formats", "--output"))]
        (table,) = rest
    except (ValueError, IndexError):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        names = read_format_names(formats)
        records = read_backgrounds(table, names, lambda message: print(message, file=sys.stderr))
    except (RowError, OSError) as e:
        print(f"ERROR: {e}", file=sys.stderr)
        return 1
    count = max(names) + 1
    write_atomically(output, build(records, count))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
