"""What the scripts proposing pattern rows share (pronom_rows.py,
magic_rows.py, freedesktop_rows.py, tika_rows.py): the table they read and
write, the shape and priority of a row, the review lists, the decoding of
C-style values, the placing of masked bytes, and the last steps from
proposals to table rows.

A proposal's bytes are given as placed bytes: a dict {place: byte} where a
place counts from the start of the file, or, for a row counted from the
end, is the distance of the byte from the end (the last byte at 1).
"""

import argparse
import collections
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(ROOT, "engine", "knowledge", "data")
REFERENCE = os.path.join(ROOT, "..", "shared", "reference")
PATTERNS = os.path.join(DATA, "patterns.tsv")
FORMAT_SOURCES = os.path.join(DATA, "format_sources.tsv")

ROW_BYTES = 32       # bytes a pattern row compares (its mask has 32 bits)
MIN_FIXED = 4        # fixed bytes of a row
MAX_VARIANT = 14     # variants 0..14: at most 15 rows for one format


class Inexact(Exception):
    """A source test whose bytes cannot be placed exactly."""


def priority_for(fixed):
    """A low-to-middle priority from a row's number of fixed bytes, below
    the rows written by hand."""
    if fixed >= 12:
        return 4
    if fixed >= 8:
        return 3
    return 2


# --- tables ---------------------------------------------------------------

def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def data_rows(lines):
    """(line index, fields) of every row after the header line, comments
    and empty lines left out."""
    header_seen = False
    for i, line in enumerate(lines):
        if line.startswith("#") or not line:
            continue
        if not header_seen:
            header_seen = True
            continue
        yield i, line.split("\t")


def load_exclusions(path):
    """The lines of a review list as tuples of words ('#' starts a
    comment); empty without a path."""
    out = set()
    if not path:
        return out
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                out.add(tuple(line.split()))
    return out


def row_key(row):
    """The (kind, offset, mask, tokens) of a row as the table writes them."""
    kind, offset, mask, tokens = row
    return (str(kind), str(offset), f"0x{mask:X}", tokens)


def load_patterns():
    """(formats that have rows, {row key: format}) of patterns.tsv."""
    prows = list(data_rows(read_tsv(PATTERNS)))
    with_rows = {int(f[0]) for _, f in prows}
    existing = {(f[3], f[4], f[5], f[6]): int(f[0]) for _, f in prows}
    return with_rows, existing


def source_rows(source):
    """The format_sources.tsv rows of one source, as field lists."""
    for _, f in data_rows(read_tsv(FORMAT_SOURCES)):
        if f[1] == source:
            yield f


def arguments(doc, source_option, default, left_out, exclude_lines):
    """The command line every script takes: where its source lies, --write,
    --skipped (listing the left_out ones and why) and --exclude (a file of
    exclude_lines)."""
    ap = argparse.ArgumentParser(description=doc.split("\n")[0])
    ap.add_argument(source_option, default=default)
    ap.add_argument("--write", action="store_true",
                    help="insert the proposals into patterns.tsv")
    ap.add_argument("--skipped", action="store_true",
                    help=f"list the {left_out} left out and why")
    ap.add_argument("--exclude", help=f"file of {exclude_lines} lines to "
                    "leave out")
    return ap.parse_args()


# --- values written as in C -----------------------------------------------

SIMPLE_ESCAPES = {ord("a"): 7, ord("b"): 8, ord("f"): 12, ord("n"): 10,
                  ord("r"): 13, ord("t"): 9, ord("v"): 11}


def unescape(text, what):
    """The bytes of a string with C-style escapes (\\n and the like, \\xHH,
    octal \\OOO, and a backslash protecting any other character); what
    names the value in the message of a trailing backslash."""
    raw = text.encode("utf-8", errors="surrogateescape")
    out = bytearray()
    k = 0
    while k < len(raw):
        c = raw[k]
        if c != ord("\\"):
            out.append(c)
            k += 1
            continue
        k += 1
        if k >= len(raw):
            raise Inexact(f"{what} ending in a backslash")
        c = raw[k]
        if c in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[c])
            k += 1
        elif c == ord("x"):
            digits = re.match(rb"[0-9A-Fa-f]{1,2}", raw[k + 1:k + 3])
            if not digits:
                raise Inexact("a \\x escape without digits")
            out.append(int(digits.group(0), 16))
            k += 1 + len(digits.group(0))
        elif ord("0") <= c <= ord("7"):
            digits = re.match(rb"[0-7]{1,3}", raw[k:k + 3]).group(0)
            value = int(digits, 8)
            if value > 255:
                raise Inexact("an octal escape above 255")
            out.append(value)
            k += len(digits)
        else:
            out.append(c)          # \\, \<space>, \= and the like
            k += 1
    return bytes(out)


def int_literal(digits):
    """The value of C integer digits: 0x hexadecimal, 0 octal, or decimal."""
    if digits[:2] in ("0x", "0X"):
        return int(digits, 16)
    if digits.startswith("0") and len(digits) > 1:
        return int(digits, 8)
    return int(digits, 10)


# --- rows -----------------------------------------------------------------

def row_from(part, from_end, past_end_ok=False):
    """(kind, offset, mask, tokens) of placed bytes, or None when they do
    not fit one row: kind 0 counts from the start, kind 1 from the end
    (offset = distance of the leftmost byte from the end). Places at or
    past the end (distance below 1) make no row unless past_end_ok."""
    if not from_end:
        first = min(part)
        span = max(part) - first + 1
        if span > ROW_BYTES:
            return None
        cells = [part.get(first + k) for k in range(span)]
        kind, offset = 0, first
    else:
        far = max(part)
        span = far - min(part) + 1
        if span > ROW_BYTES or (min(part) < 1 and not past_end_ok):
            return None
        cells = [part.get(far - k) for k in range(span)]
        kind, offset = 1, far
    mask = 0
    for k, b in enumerate(cells):
        if b is not None:
            mask |= 1 << k
    tokens = " ".join(".." if b is None else f"{b:02X}" for b in cells)
    return kind, offset, mask, tokens


def search_row(data, window, any_case):
    """(kind, offset, mask, tokens) of a text that must lie wholly within
    the first window bytes of the file: kind 4, or kind 5 when letters match
    in any case. The engine's text search reads a zero byte of the file as
    a space, and searches a text that looks like widened characters in
    UTF-16 form, so a text holding a zero byte or a space would also match
    bytes the source does not allow: Inexact; so is a text longer than a
    row (cut short it would say less)."""
    if not data:
        raise Inexact("an empty string")
    if len(data) > ROW_BYTES:
        raise Inexact("a search text longer than a row")
    if 0 in data or 0x20 in data:
        raise Inexact("a search text with a space or a zero byte")
    if window < len(data):
        raise Inexact("a search window shorter than its text")
    tokens = " ".join(f"{b:02X}" for b in data)
    return (5 if any_case else 4), window, (1 << len(data)) - 1, tokens


MAX_ALTERNATIVES = 4


def masked_alternatives(start, data, mask_bytes):
    """[{place: byte}] for bytes data at place start under a mask of the
    same length: a mask byte 00 leaves its byte out, FF fixes it, and any
    other mask byte gives one alternative per byte value it allows (at
    most MAX_ALTERNATIVES together, so that the rows together say exactly
    what the masked test says; the file's byte and the value are both
    masked before they are compared); Inexact beyond that."""
    free = sum(bin(m ^ 0xFF).count("1") for m in mask_bytes
               if m not in (0, 0xFF))
    if 1 << free > MAX_ALTERNATIVES:
        raise Inexact("a mask with partial bytes")
    alternatives = [{}]
    for k, (b, m) in enumerate(zip(data, mask_bytes)):
        if m == 0:
            continue
        choices = [v for v in range(256) if v & m == b & m]
        alternatives = [{**a, start + k: v} for a in alternatives
                        for v in choices]
    if not alternatives[0]:
        raise Inexact("a mask of zero")
    return alternatives


def merge_alternatives(merged, alternatives):
    """Each of the alternatives so far (merged) joined with each of a
    further test's alternatives that agrees with it where both place a
    byte; empty when none agree."""
    return [{**a, **alt} for a in merged for alt in alternatives
            if not any(k in a and a[k] != b for k, b in alt.items())]


class Skips:
    """What was left out: a count per reason, and the entries to list
    (fields naming the format and its source place, the reason last)."""

    def __init__(self):
        self.count = collections.Counter()
        self.entries = []

    def tally(self, why):
        self.count[why] += 1

    def __call__(self, *fields):
        self.tally(fields[-1])
        self.entries.append(fields)


def drop_shared(proposals, key_of, existing, skip):
    """The proposals whose bytes name one format only. key_of(p) gives
    (format, row); a row proposed for two of our formats, or already in
    the table for another, decides nothing sound: skip(p, why) for it."""
    owners = collections.defaultdict(set)
    for p in proposals:
        fmt, row = key_of(p)
        owners[row].add(fmt)
    kept = []
    for p in proposals:
        fmt, row = key_of(p)
        key = row_key(row)
        if len(owners[row]) > 1:
            skip(p, "the same bytes proposed for two of our formats")
        elif key in existing:
            skip(p, f"the same bytes already name format {existing[key]}")
        else:
            kept.append(p)
    return kept


def table_rows(kept, format_of, order, make, too_many):
    """(rows, number of formats): each format's proposals numbered as
    variants in the given order, at most MAX_VARIANT + 1 (too_many(p) for
    the rest); make(p) gives (fixed, row, source). rows are (priority,
    fixed, format, variant, table line), longest first per priority."""
    by_format = collections.defaultdict(list)
    for p in kept:
        by_format[format_of(p)].append(p)
    rows = []
    for fmt, ps in by_format.items():
        ps.sort(key=order)
        for variant, p in enumerate(ps):
            if variant > MAX_VARIANT:
                too_many(p)
                continue
            fixed, row, source = make(p)
            kind, offset, mask, tokens = row
            prio = priority_for(fixed)
            rows.append((prio, fixed, fmt, variant,
                         f"{fmt}\t{variant}\t{prio}\t{kind}\t{offset}\t"
                         f"0x{mask:X}\t{tokens}\t{source}"))
    rows.sort(key=lambda r: (-r[0], -r[1], r[2], r[3]))
    return rows, len(by_format)


TOO_MANY = f"more than {MAX_VARIANT + 1} rows for one format"


def report(rows, formats, skips, list_skips):
    """The proposals on stdout (after the skips when listed), a summary
    on stderr."""
    if list_skips:
        for fields in skips.entries:
            print("skip\t" + "\t".join(str(x) for x in fields))
    for r in rows:
        print(r[4])
    print(f"# {len(rows)} rows for {formats} formats; skipped: " +
          "; ".join(f"{why}: {n}" for why, n in skips.count.most_common()),
          file=sys.stderr)


def finish(rows, formats, skips, args):
    """The last step of every script: the report, and under --write the
    rows inserted into patterns.tsv."""
    report(rows, formats, skips, args.skipped)
    if args.write:
        insert_rows(rows)


def insert_rows(rows):
    """Inserts the rows into patterns.tsv, re-read right before writing:
    each priority's block goes after the last row of that priority or
    above, so that the rows already there keep precedence. Nothing is
    re-sorted."""
    if not rows:
        return
    lines = read_tsv(PATTERNS)
    body = list(data_rows(lines))
    for prio in sorted({r[0] for r in rows}):
        block = [r[4] for r in rows if r[0] == prio]
        after = None
        for i, f in body:
            if int(f[2]) >= prio:
                after = i
        at = (after + 1) if after is not None else body[0][0]
        lines[at:at] = block
        body = list(data_rows(lines))
    with open(PATTERNS, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
