#!/usr/bin/env python3
"""Turns the knowledge base's TSV data files into compiled-in C++ tables.

Usage: gen_tables.py --output FILE.cpp TABLE=PATH [TABLE=PATH ...]

Each TABLE names a table kind below (TABLE_KINDS); its PATH is a TSV file.
All tables given are checked, and when every row is valid one C++ source
with their constant arrays is written. A malformed row is reported as
"file:line: reason" on stderr and the exit status is 1; the output is then
not written.

TSV rules shared by every table kind: UTF-8 without BOM; fields separated by
single tabs, never quoted; lines that begin with "#" are comments and blank
lines are skipped; the first other line is the header and must name the
kind's columns in order. Fields are taken verbatim (no trimming), so a
stray space is part of the value.

To add a table kind, write a TableKind subclass with its columns, its row
checks and its C++ emitter, and list it in TABLE_KINDS.
"""

import os
import re
import sys


class DataError(Exception):
    """A fault in one field or row; the reader adds file and line."""


class RowError(Exception):
    def __init__(self, path, line, reason):
        super().__init__(f"{path}:{line}: {reason}")


# ---- field parsers -------------------------------------------------------


def parse_int(text, lo, hi, what):
    if not re.fullmatch(r"-?[0-9]+", text):
        raise DataError(f"{what}: '{text}' is not a whole number")
    value = int(text)
    if value < lo or value > hi:
        raise DataError(f"{what}: {value} is outside {lo}..{hi}")
    return value


def parse_optional_int(text, lo, hi, what):
    return 0 if text == "" else parse_int(text, lo, hi, what)


def split_list(text):
    """Splits a ";"-separated list; an empty field is an empty list."""
    if text == "":
        return []
    items = text.split(";")
    if any(item == "" for item in items):
        raise DataError(f"empty item in list '{text}'")
    return items


def check_plain_text(text, what, limit):
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in text):
        raise DataError(f"{what} holds a control character")
    if len(text.encode("utf-8")) > limit:
        raise DataError(f"{what} '{text}' is longer than {limit} bytes")


def c_string(text):
    """A C++ string literal of the UTF-8 bytes of text."""
    out = ['"']
    for b in text.encode("utf-8"):
        c = chr(b)
        if c in '"\\?':
            out.append("\\" + c)
        elif 0x20 <= b < 0x7F:
            out.append(c)
        else:
            out.append(f"\\{b:03o}")
    out.append('"')
    return "".join(out)


# ---- reading -------------------------------------------------------------


def read_tsv(path, columns):
    """Yields (line number, fields) for each data row of a TSV file."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise RowError(path, 0, f"cannot read: {e.strerror}")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        line = raw[: e.start].count(b"\n") + 1
        raise RowError(path, line, "not valid UTF-8")
    if text.startswith("\ufeff"):
        raise RowError(path, 1, "starts with a byte order mark")
    header_seen = False
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, start=1):
        if line.endswith("\r"):
            raise RowError(path, number, "CR/LF line ending")
        if line == "" or line.startswith("#"):
            continue
        fields = line.split("\t")
        if not header_seen:
            if fields != list(columns):
                raise RowError(path, number,
                               "header must be: " + " | ".join(columns))
            header_seen = True
            continue
        if len(fields) != len(columns):
            raise RowError(path, number,
                           f"{len(fields)} fields, expected {len(columns)}")
        yield number, dict(zip(columns, fields))
    if not header_seen:
        raise RowError(path, len(lines), "no header row")


# ---- table kinds ---------------------------------------------------------


class TableKind:
    columns = ()

    def __init__(self, path):
        self.path = path
        self.rows = []
        self.errors = []

    def load(self):
        try:
            for line, fields in read_tsv(self.path, self.columns):
                try:
                    self.rows.append((line, self.parse_row(fields)))
                except DataError as e:
                    self.errors.append(f"{self.path}:{line}: {e}")
        except RowError as e:
            self.errors.append(str(e))
            return
        if not self.errors:
            self.check_table()

    def fail(self, line, reason):
        self.errors.append(f"{self.path}:{line}: {reason}")

    def parse_row(self, fields):
        raise NotImplementedError

    def check_table(self):
        pass

    def check_formats(self, names):
        """Cross-check with the format table (number -> name): every row
        that names a format must name one in use, never a "[Deleted]" one."""
        for line, row in self.rows:
            if "format" not in row:
                continue
            name = names.get(row["format"])
            if name is None:
                self.fail(line, f"format {row['format']} is not in the format table")
            elif name.startswith("[Deleted]"):
                self.fail(line, f"format {row['format']} is deleted: {name}")

    def emit(self):
        raise NotImplementedError


# Counts of the string tables that the format masks refer to; the strings
# table kind checks that its data has exactly these.
CONTENT_COUNT = 33
STORAGE_COUNT = 12
PLATFORM_COUNT = 18
TEXT_LABEL_COUNT = 43
NUMBER_KIND_COUNT = 48

FORMAT_COUNT = 4877
NAME_LIMIT = 62
EXTENSION_SLOTS = 8
EXTENSION_LIMIT = 15
MIME_SLOTS = 6
MIME_LIMIT = 63


class FormatTable(TableKind):
    """formats.tsv: one row per format number, 0 to FORMAT_COUNT - 1.

    extensions  ";"-separated, upper case, no dot; a trailing "!" marks a
                primary extension ("JPG!;JPEG;JPE"). Wildcards: "?" any one
                character, "n" any digit, "*" too many to list.
    mime        ";"-separated; a trailing "!" sets the type's flag to 1.
    platforms, storage, content
                ";"-separated string table indexes (1 and up); index i sets
                mask bit i - 1.
    added, changed
                engine version "major.minor.build", or empty for 0.
    parent      format number of the parent format, or empty for none.
    parent_flag 0 or 1 (empty is 0): bit 0 of the stored parent field.
    extra       a signed 32-bit value carried along, or empty for 0.
    best        best accuracy 0..3, or empty for 0 (not stated).
    source      where the row's facts come from; not compiled in. It must
                be filled when any field other than the name is.
    """

    columns = ("number", "name", "extensions", "mime", "platforms", "storage",
               "content", "added", "changed", "parent", "parent_flag", "extra",
               "best", "source")

    EXTENSION_RE = re.compile(r"[A-Z0-9_$~#@&+\-?*n{}]+")
    MIME_RE = re.compile(r"[a-z0-9][a-z0-9.+\-_]*/[A-Za-z0-9.+\-_=]+")

    def parse_row(self, f):
        row = {}
        row["number"] = parse_int(f["number"], 0, FORMAT_COUNT - 1, "number")
        name = f["name"]
        if name == "":
            raise DataError("empty name")
        check_plain_text(name, "name", NAME_LIMIT)
        row["name"] = name

        row["extensions"] = self.flagged_list(
            f["extensions"], self.EXTENSION_RE, EXTENSION_LIMIT,
            EXTENSION_SLOTS, "extension", "extensions",
            "is not upper case letters, digits, wildcards or symbols")
        row["mime"] = self.flagged_list(
            f["mime"], self.MIME_RE, MIME_LIMIT, MIME_SLOTS, "MIME type",
            "MIME types", "is malformed")

        row["platforms"] = self.mask(f["platforms"], PLATFORM_COUNT, "platforms")
        row["storage"] = self.mask(f["storage"], STORAGE_COUNT, "storage")
        row["content"] = self.mask(f["content"], CONTENT_COUNT, "content")
        row["added"] = self.version(f["added"], "added")
        row["changed"] = self.version(f["changed"], "changed")
        parent = parse_optional_int(f["parent"], 0, FORMAT_COUNT - 1, "parent")
        flag = parse_optional_int(f["parent_flag"], 0, 1, "parent_flag")
        row["parent"] = (parent << 1) | flag
        row["parent_number"] = parent
        row["extra"] = parse_optional_int(f["extra"], -2**31, 2**31 - 1, "extra")
        row["best"] = parse_optional_int(f["best"], 0, 3, "best")

        facts = [k for k in self.columns
                 if k not in ("number", "name", "source") and f[k] != ""]
        if facts and f["source"].strip() == "":
            raise DataError("source is empty but the row states "
                            + ", ".join(facts))
        return row

    @staticmethod
    def flagged_list(text, pattern, limit, slots, what, plural, malformed):
        """A ";"-separated list of values, each of which a trailing "!"
        flags: [(value, 1 if flagged else 0)], in the order listed."""
        items = []
        for item in split_list(text):
            flag = item.endswith("!")
            value = item[:-1] if flag else item
            if not pattern.fullmatch(value):
                raise DataError(f"{what} '{item}' {malformed}")
            if len(value) > limit:
                raise DataError(f"{what} '{value}' is longer than "
                                f"{limit} characters")
            if any(v == value for v, _ in items):
                raise DataError(f"{what} '{value}' listed twice")
            items.append((value, 1 if flag else 0))
        if len(items) > slots:
            raise DataError(f"{len(items)} {plural}, at most {slots}")
        return items

    @staticmethod
    def mask(text, count, what):
        bits = 0
        for item in split_list(text):
            index = parse_int(item, 1, count - 1, what)
            bit = 1 << (index - 1)
            if bits & bit:
                raise DataError(f"{what}: index {index} listed twice")
            bits |= bit
        # The record's masks are signed 32-bit fields: index 32 (the
        # content type Encryption Key) is their sign bit.
        return bits - (1 << 32) if bits & (1 << 31) else bits

    @staticmethod
    def version(text, what):
        if text == "":
            return 0
        m = re.fullmatch(r"([0-9]+)\.([0-9]+)\.([0-9]+)", text)
        if not m:
            raise DataError(f"{what}: '{text}' is not major.minor.build")
        major, minor, build = (int(g) for g in m.groups())
        if major > 32767 or minor > 255 or build > 255:
            raise DataError(f"{what}: '{text}' is out of range")
        return major * 65536 + minor * 256 + build

    def check_table(self):
        expected = 0
        for line, row in self.rows:
            if row["number"] != expected:
                self.fail(line, f"number {row['number']}, expected {expected}")
                return
            expected += 1
        if expected != FORMAT_COUNT:
            last = self.rows[-1][0] if self.rows else 0
            self.fail(last, f"{expected} rows, expected {FORMAT_COUNT}")
            return
        for line, row in self.rows:
            if row["parent_number"] == row["number"] and row["number"] != 0:
                self.fail(line, "a format cannot be its own parent")

    def emit(self):
        out = [f"static_assert(kFormatCount == {FORMAT_COUNT});",
               "const FormatDescription kFormatTable[kFormatCount] = {"]
        for _, r in self.rows:
            exts = ", ".join(f"{{{c_string(e)}, {p}}}" for e, p in r["extensions"])
            mimes = ", ".join(f"{{{c_string(m)}, {p}}}" for m, p in r["mime"])
            out.append(
                f"    /* {r['number']} */ {{{c_string(r['name'])}, {{{exts}}}, "
                f"{{{mimes}}}, {r['platforms']}, {r['storage']}, {r['content']}, "
                f"{r['added']}, {r['changed']}, {r['parent']}, {r['extra']}, "
                f"{r['best']}}},")
        out.append("};")
        return "\n".join(out)


class StringTables(TableKind):
    """strings.tsv: the string tables, one row per entry (see its header)."""

    columns = ("table", "index", "text")

    # table name -> (C++ array, first index, count, size of one entry or 0
    # for a pointer array, text limit in bytes)
    TABLES = {
        "content": ("kContentTypes", 0, CONTENT_COUNT, 32, 31),
        "storage": ("kStorageMethods", 0, STORAGE_COUNT, 32, 31),
        "platform": ("kPlatforms", 0, PLATFORM_COUNT, 32, 31),
        "text_label": ("kTextLabels", 0, TEXT_LABEL_COUNT, 32, 31),
        "number_label": ("kNumberLabels", 1, NUMBER_KIND_COUNT, 32, 31),
        "number_hint": ("kNumberHints", 1, NUMBER_KIND_COUNT, 0, 399),
    }

    def parse_row(self, f):
        table = f["table"]
        if table not in self.TABLES:
            raise DataError(f"unknown table '{table}'")
        _, first, count, _, limit = self.TABLES[table]
        index = parse_int(f["index"], first, first + count - 1, f"{table} index")
        text = f["text"]
        if text == "":
            raise DataError("empty text")
        check_plain_text(text, "text", limit)
        if table == "number_hint" and re.search(r"%(?!%)", text.replace("%%", "")):
            raise DataError("a percent sign in a hint must be doubled")
        return {"table": table, "index": index, "text": text}

    def check_table(self):
        seen = {name: [] for name in self.TABLES}
        for line, row in self.rows:
            entries = seen[row["table"]]
            first = self.TABLES[row["table"]][1]
            if row["index"] != first + len(entries):
                self.fail(line, f"{row['table']} index {row['index']}, "
                          f"expected {first + len(entries)}")
                return
            entries.append(row["text"])
        for name, (_, _, count, _, _) in self.TABLES.items():
            if len(seen[name]) != count:
                last = self.rows[-1][0] if self.rows else 0
                self.fail(last, f"table {name} has {len(seen[name])} entries, "
                          f"expected {count}")
        self.entries = seen

    def emit(self):
        out = [f"static_assert(kContentTypeCount == {CONTENT_COUNT});",
               f"static_assert(kStorageMethodCount == {STORAGE_COUNT});",
               f"static_assert(kPlatformCount == {PLATFORM_COUNT});",
               f"static_assert(kTextLabelCount == {TEXT_LABEL_COUNT});",
               f"static_assert(kNumberKindCount == {NUMBER_KIND_COUNT});"]
        for name, (array, first, count, size, _) in self.TABLES.items():
            texts = [""] * first + self.entries[name]
            if size:
                out.append(f"const char {array}[{len(texts)}][{size}] = {{")
            else:
                out.append(f"const char *const {array}[{len(texts)}] = {{")
            out.extend(f"    {c_string(t)}," for t in texts)
            out.append("};")
        return "\n".join(out)


PATTERN_BYTES = 32
PATTERN_KINDS = range(0, 6)
FLOATING_VARIANT = 32


class PatternTable(TableKind):
    """patterns.tsv: the pattern table, in the order of trial.

    format    the FormatNumber the pattern proposes (1 and up).
    variant   0..14 (which of a format's patterns matched), or 32 for a
              floating-header pattern.
    priority  1..10; rows are ordered by priority, highest first.
    kind      0 at a fixed offset, 1 before the end, 2 and 3 behind a
              little- or big-endian 32-bit pointer, 4 and 5 a text searched
              case-sensitively or not.
    offset    placement parameter of the kind (0: header pattern).
    mask      hexadecimal "0x..."; bit k set means byte k takes part.
    bytes     up to 32 space-separated tokens: two hex digits, or ".." where
              the mask bit is clear. Bytes past the last token are 0. The
              mask and the tokens must agree.
    source    where the signature comes from (not compiled in); required.
    """

    columns = ("format", "variant", "priority", "kind", "offset", "mask",
               "bytes", "source")

    def parse_row(self, f):
        row = {}
        row["format"] = parse_int(f["format"], 1, FORMAT_COUNT - 1, "format")
        variant = parse_int(f["variant"], 0, FLOATING_VARIANT, "variant")
        if variant > 14 and variant != FLOATING_VARIANT:
            raise DataError(f"variant {variant} is neither 0..14 nor "
                            f"{FLOATING_VARIANT}")
        row["variant"] = variant
        row["priority"] = parse_int(f["priority"], 1, 10, "priority")
        row["kind"] = parse_int(f["kind"], 0, 5, "kind")
        row["offset"] = parse_int(f["offset"], 0, 2**31 - 1, "offset")
        if row["kind"] == 1 and row["offset"] == 0:
            raise DataError("a kind-1 pattern needs a distance above 0")
        if not re.fullmatch(r"0x[0-9A-F]{1,8}", f["mask"]):
            raise DataError(f"mask '{f['mask']}' is not 0x followed by "
                            "upper-case hex digits")
        mask = int(f["mask"], 16)
        if mask == 0:
            raise DataError("mask 0 compares nothing")
        tokens = f["bytes"].split(" ")
        if len(tokens) > PATTERN_BYTES:
            raise DataError(f"{len(tokens)} bytes, at most {PATTERN_BYTES}")
        data = []
        for k, token in enumerate(tokens):
            masked = bool(mask >> k & 1)
            if token == "..":
                if masked:
                    raise DataError(f"byte {k} is '..' but mask bit {k} is set")
                data.append(0)
            elif re.fullmatch(r"[0-9A-F]{2}", token):
                if not masked:
                    raise DataError(f"byte {k} is given but mask bit {k} is "
                                    "clear (write '..')")
                data.append(int(token, 16))
            else:
                raise DataError(f"byte token '{token}' is not two upper-case "
                                "hex digits or '..'")
        if mask >> len(tokens):
            raise DataError("mask bits are set past the last byte token")
        if tokens[-1] == "..":
            raise DataError("the bytes end with '..'")
        row["mask"] = mask
        row["bytes"] = data + [0] * (PATTERN_BYTES - len(data))
        if row["kind"] in (4, 5) and row["offset"] != 0 and not mask & 1:
            raise DataError("a text pattern must start with a masked byte")
        if f["source"].strip() == "":
            raise DataError("source is empty")
        return row

    def check_table(self):
        previous = 10
        for line, row in self.rows:
            if row["priority"] > previous:
                self.fail(line, f"priority {row['priority']} after "
                          f"{previous}: rows go by priority, highest first")
                return
            previous = row["priority"]
        self.check_reachable()

    @staticmethod
    def masked(row):
        return tuple(b if row["mask"] >> k & 1 else None
                     for k, b in enumerate(row["bytes"]))

    def check_reachable(self):
        """Every row must be able to decide something. A row is dead when an
        earlier row of the same format, placed the same way and used by the
        same stage, matches whenever it does: the earlier row proposes the
        format first, and a refused format is never offered again."""
        seen = {}  # (format, floating, kind, offset) -> [(line, row)]
        for line, row in self.rows:
            key = (row["format"], row["variant"] == FLOATING_VARIANT,
                   row["kind"], row["offset"])
            for earlier_line, earlier in seen.get(key, []):
                if earlier["mask"] == row["mask"] and \
                        self.masked(earlier) == self.masked(row):
                    self.fail(line, f"duplicates the pattern at line "
                              f"{earlier_line}")
                    break
                if row["kind"] in (4, 5) and row["offset"] != 0:
                    # A text found anywhere: a shorter text inside this one
                    # is found wherever this one is.
                    a, b = self.text(earlier), self.text(row)
                    if row["kind"] == 5:
                        a, b = a.upper(), b.upper()
                    if a in b:
                        self.fail(line, f"can never decide: the text of the "
                                  f"pattern at line {earlier_line} of the same "
                                  "format lies inside this one")
                        break
                    continue
                if earlier["mask"] & ~row["mask"] == 0 and all(
                        earlier["bytes"][k] == row["bytes"][k]
                        for k in range(PATTERN_BYTES) if earlier["mask"] >> k & 1):
                    self.fail(line, f"can never decide: the pattern at line "
                              f"{earlier_line} of the same format matches "
                              "whenever this one does (put the longer one first)")
                    break
            seen.setdefault(key, []).append((line, row))

    @staticmethod
    def text(row):
        out = bytearray()
        for k in range(PATTERN_BYTES):
            if not row["mask"] >> k & 1:
                break
            out.append(row["bytes"][k])
        return bytes(out)


    def emit(self):
        out = [f"const int kPatternCount = {len(self.rows)};",
               f"const PatternRecord kPatternTable[{max(len(self.rows), 1)}] = {{"]
        for index, (_, r) in enumerate(self.rows):
            data = ", ".join(f"0x{b:02X}" for b in r["bytes"])
            out.append(
                f"    /* {index} */ {{{r['format']}, {r['variant']}, "
                f"{r['priority']}, {r['kind']}, {r['offset']}, "
                f"0x{r['mask']:X}u, {{{data}}}}},")
        out.append("};")
        return "\n".join(out)


ENVELOPE_COUNT = 26


class EnvelopeTable(TableKind):
    """envelopes.tsv: the byte value distribution envelopes, in table order.

    index, format, variant, priority, reference, accuracy
              as the record states them (accuracy 2 or 3).
    bounds    ";"-separated runs "A=L..U" or "A-B=L..U" covering every byte
              value 0..255 once, in order; L..U may also be "any" (0..255),
              "none" (0..0) or "rare" (0..1). The single word "unsampled"
              marks a record for which no real file was at hand: it keeps its
              place in the table but is compiled with format 0, so it never
              matches.
    source    where the bounds come from (not compiled in); required.
    """

    columns = ("index", "format", "variant", "priority", "reference",
               "accuracy", "bounds", "source")
    WORDS = {"any": (0, 255), "none": (0, 0), "rare": (0, 1)}

    def parse_row(self, f):
        row = {}
        row["index"] = parse_int(f["index"], 0, ENVELOPE_COUNT - 1, "index")
        row["format"] = parse_int(f["format"], 1, FORMAT_COUNT - 1, "format")
        row["variant"] = parse_int(f["variant"], 0, 255, "variant")
        row["priority"] = parse_int(f["priority"], 1, 10, "priority")
        row["reference"] = parse_int(f["reference"], 0, 2**31 - 1, "reference")
        row["accuracy"] = parse_int(f["accuracy"], 2, 3, "accuracy")
        if f["source"].strip() == "":
            raise DataError("source is empty")
        if f["bounds"] == "unsampled":
            row["unsampled"] = True
            row["lower"] = [0] * 256
            row["upper"] = [0] * 256
            return row
        row["unsampled"] = False
        lower, upper = [], []
        for item in split_list(f["bounds"]):
            m = re.fullmatch(r"([0-9]+)(?:-([0-9]+))?=(?:(any|none|rare)|([0-9]+)\.\.([0-9]+))", item)
            if not m:
                raise DataError(f"bounds item '{item}' is not A=L..U, A-B=L..U "
                                "or A-B=any|none|rare")
            a = parse_int(m.group(1), 0, 255, "byte value")
            b = parse_int(m.group(2), a, 255, "byte value") if m.group(2) else a
            if a != len(lower):
                raise DataError(f"bounds item '{item}' starts at {a}, "
                                f"expected {len(lower)}")
            if m.group(3):
                lo, hi = self.WORDS[m.group(3)]
            else:
                lo = parse_int(m.group(4), 0, 255, "lower bound")
                hi = parse_int(m.group(5), lo, 255, "upper bound")
            lower.extend([lo] * (b - a + 1))
            upper.extend([hi] * (b - a + 1))
        if len(lower) != 256:
            raise DataError(f"bounds cover {len(lower)} byte values, "
                            "expected 256")
        row["lower"], row["upper"] = lower, upper
        return row

    def check_table(self):
        previous = None
        for position, (line, row) in enumerate(self.rows):
            if row["index"] != position:
                self.fail(line, f"index {row['index']}, expected {position}")
                return
            key = (-row["priority"], row["reference"])
            if previous is not None and key < previous:
                self.fail(line, "rows go by priority, highest first, then by "
                          "reference")
                return
            previous = key
        if len(self.rows) != ENVELOPE_COUNT:
            last = self.rows[-1][0] if self.rows else 0
            self.fail(last, f"{len(self.rows)} rows, expected {ENVELOPE_COUNT}")

    def emit(self):
        out = [f"static_assert(kEnvelopeCount == {ENVELOPE_COUNT});",
               "const EnvelopeRecord kEnvelopeTable[kEnvelopeCount] = {"]
        for _, r in self.rows:
            fmt = 0 if r["unsampled"] else r["format"]
            note = f" (format {r['format']}, unsampled)" if r["unsampled"] else ""
            lo = ", ".join(str(v) for v in r["lower"])
            hi = ", ".join(str(v) for v in r["upper"])
            out.append(
                f"    /* {r['index']}{note} */ {{{fmt}, {r['variant']}, "
                f"{r['priority']}, {r['reference']}, {r['accuracy']},\n"
                f"        {{{lo}}},\n        {{{hi}}}, 0}},")
        out.append("};")
        return "\n".join(out)


class RefinementTable(TableKind):
    """libmagic_refinements.tsv: the known, justified disagreements with
    libmagic (`file --mime-type`), read by scripts/corpus_report.py. Checked
    here, compiled into nothing.

    format    our FormatNumber.
    libmagic  the MIME type libmagic gives for such files.
    reason    why our answer stands (libmagic less specific, a different
              name for the same thing, or libmagic not knowing the format).
    """

    columns = ("format", "libmagic", "reason")

    def parse_row(self, f):
        if not FormatTable.MIME_RE.fullmatch(f["libmagic"]):
            raise DataError(f"MIME type '{f['libmagic']}' is malformed")
        if f["reason"].strip() == "":
            raise DataError("reason is empty")
        return {"format": parse_int(f["format"], 1, FORMAT_COUNT - 1, "format"),
                "libmagic": f["libmagic"]}

    def check_table(self):
        seen = {}
        for line, row in self.rows:
            key = (row["format"], row["libmagic"])
            if key in seen:
                self.fail(line, f"listed before at line {seen[key]}")
            seen.setdefault(key, line)

    def emit(self):
        return ""


class SourceTable(TableKind):
    """format_sources.tsv: which entry of an outside reference each of our
    formats corresponds to, found by reading both. Checked here, compiled
    into nothing.

    format    our FormatNumber.
    source    freedesktop, pronom, tika or magic.
    id        the entry there: a MIME type, a PUID, a Magdir file name.
    note      what ties the two (a signature, a version, a product).
    """

    columns = ("format", "source", "id", "note")
    SOURCES = {
        "freedesktop": re.compile(FormatTable.MIME_RE.pattern),
        "tika": re.compile(FormatTable.MIME_RE.pattern),
        "pronom": re.compile(r"(x-)?fmt/[0-9]+"),
        "magic": re.compile(r"[a-z0-9][a-z0-9_.+\-]*"),
    }

    def parse_row(self, f):
        number = parse_int(f["format"], 1, FORMAT_COUNT - 1, "format")
        if f["source"] not in self.SOURCES:
            raise DataError(f"source '{f['source']}' is not one of "
                            + ", ".join(self.SOURCES))
        if not self.SOURCES[f["source"]].fullmatch(f["id"]):
            raise DataError(f"'{f['id']}' is not a {f['source']} id")
        if f["note"].strip() == "":
            raise DataError("note is empty")
        return {"format": number, "key": (number, f["source"], f["id"])}

    def check_table(self):
        seen = {}
        for line, row in self.rows:
            if row["key"] in seen:
                self.fail(line, f"listed before at line {seen[row['key']]}")
            seen.setdefault(row["key"], line)

    def emit(self):
        return ""


TABLE_KINDS = {
    "formats": FormatTable,
    "strings": StringTables,
    "patterns": PatternTable,
    "envelopes": EnvelopeTable,
    "refinements": RefinementTable,
    "sources": SourceTable,
}


def main(argv):
    output = None
    tables = []
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--output" and args:
            output = args.pop(0)
        elif "=" in arg and arg.split("=", 1)[0] in TABLE_KINDS:
            kind, path = arg.split("=", 1)
            tables.append(TABLE_KINDS[kind](path))
        else:
            print(f"gen_tables.py: unknown argument '{arg}'", file=sys.stderr)
            return 2
    if output is None or not tables:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2

    errors = []
    for table in tables:
        table.load()
    formats = [t for t in tables if isinstance(t, FormatTable) and not t.errors]
    if formats:
        names = {row["number"]: row["name"] for _, row in formats[0].rows}
        for table in tables:
            if table is not formats[0] and not table.errors:
                table.check_formats(names)
    for table in tables:
        errors.extend(table.errors)
    if errors:
        for e in errors[:50]:
            print(e, file=sys.stderr)
        if len(errors) > 50:
            print(f"... and {len(errors) - 50} more", file=sys.stderr)
        return 1

    parts = ["// Generated by engine/knowledge/gen/gen_tables.py from "
             + ", ".join(os.path.basename(t.path) for t in tables)
             + ". Do not edit.",
             '#include "engine/knowledge/format_table.h"',
             '#include "engine/knowledge/string_tables.h"',
             '#include "engine/knowledge/pattern_table.h"',
             '#include "engine/knowledge/envelopes.h"',
             "",
             "namespace zv::knowledge {",
             ""]
    for table in tables:
        parts.append(table.emit())
        parts.append("")
    parts.append("}  // namespace zv::knowledge")
    text = "\n".join(parts) + "\n"
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
