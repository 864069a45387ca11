#!/usr/bin/env python3
"""Pattern rows from shared-mime-info magic.

Usage:
  scripts/freedesktop_rows.py [--xml FILE] [--write] [--skipped]
                              [--exclude FILE]

For every (format, MIME type) row of engine/knowledge/data/format_sources.tsv
with source freedesktop whose format has no row in patterns.tsv yet, the
type's <magic> rules in the shared-mime-info database are read. Each
top-level <match> is one alternative; a <match> with children holds only
when one of its children holds as well, so every path from a top-level
match down to a match without children is one alternative that needs all
the matches on it. A path becomes a row only when every match on it says
exactly which bytes lie at a fixed place:
  offset    a single offset "N" (a range "N:M" with N < M is left out);
  type      string (escapes honoured), byte, big16, big32, little16,
            little32, host16, host32 (host order read as little-endian:
            the machines this runs on are);
  mask      optional; each of its bytes must be 00 or FF (a cleared mask
            byte becomes a cleared row mask bit).
The matches of a path are folded into one row (they must agree where they
overlap and fit 32 bytes) holding at least 4 fixed bytes. Only offsets and
bytes carry over; the source column names the type and its magic priority.

Rows get a low-to-middle priority from their number of fixed bytes (12 and
more: 4, 8 to 11: 3, 4 to 7: 2) and go after the rows already there at that
priority, so that current identifications keep precedence; longer rows come
first among the new ones. Nothing is re-sorted.

Without --write the proposals are printed as table rows; --write inserts
them into patterns.tsv (re-reading it first). --exclude names a file of
lines "TYPE" (all of its magic), "TYPE PATH" (one path, such as 2 or 2.1:
the second top-level match, and its first child) or "format N" to leave
out (reviewed as too generic). --skipped lists what was left out and why.
"""

import argparse
import collections
import os
import re
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(ROOT, "engine", "knowledge", "data")
DEFAULT_XML = os.path.join(ROOT, "..", "shared", "reference",
                           "freedesktop-shared-mime-info",
                           "freedesktop.org.xml")
NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
ROW_BYTES = 32       # bytes a pattern row compares (its mask has 32 bits)
MIN_FIXED = 4        # fixed bytes of a row
MAX_VARIANT = 14

NUMERIC = {"byte": (1, "little"), "big16": (2, "big"), "big32": (4, "big"),
           "little16": (2, "little"), "little32": (4, "little"),
           "host16": (2, "little"), "host32": (4, "little")}


def priority_for(fixed):
    if fixed >= 12:
        return 4
    if fixed >= 8:
        return 3
    return 2


class Inexact(Exception):
    """A match whose bytes cannot be placed exactly."""


def unescape(text):
    """The bytes of a string value, with C-style escapes."""
    raw = text.encode("utf-8")
    out = bytearray()
    k = 0
    simple = {ord("a"): 7, ord("b"): 8, ord("f"): 12, ord("n"): 10,
              ord("r"): 13, ord("t"): 9, ord("v"): 11}
    while k < len(raw):
        c = raw[k]
        if c != ord("\\"):
            out.append(c)
            k += 1
            continue
        k += 1
        if k >= len(raw):
            raise Inexact("a string value ending in a backslash")
        c = raw[k]
        if c in simple:
            out.append(simple[c])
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
            out.append(c)
            k += 1
    return bytes(out)


def parse_number(text):
    m = re.fullmatch(r"\s*(0[xX][0-9A-Fa-f]+|0[0-7]*|[1-9][0-9]*)\s*", text)
    if not m:
        raise Inexact(f"a value that is not a plain number ({text})")
    digits = m.group(1)
    if digits[:2] in ("0x", "0X"):
        return int(digits, 16)
    if digits.startswith("0") and len(digits) > 1:
        return int(digits, 8)
    return int(digits, 10)


def placed(match):
    """{offset: byte} of one match, or Inexact."""
    type_ = match.get("type")
    offset = match.get("offset", "")
    lo, _, hi = offset.partition(":")
    if not re.fullmatch(r"[0-9]+", lo) or (hi and not
                                            re.fullmatch(r"[0-9]+", hi)):
        raise Inexact("an offset that is not a number")
    if hi and int(hi) != int(lo):
        raise Inexact("a range of offsets")
    start = int(lo)
    value = match.get("value")
    if value is None:
        raise Inexact("no value")
    if type_ == "string":
        data = unescape(value)
        if not data:
            raise Inexact("an empty string")
        mask_text = match.get("mask")
        if mask_text:
            if not re.fullmatch(r"0[xX][0-9A-Fa-f]+", mask_text):
                raise Inexact("a string mask that is not hex")
            digits = mask_text[2:]
            if len(digits) % 2:
                digits = "0" + digits
            mb = bytes.fromhex(digits)
            if len(mb) != len(data):
                raise Inexact("a string mask of another length")
        else:
            mb = b"\xff" * len(data)
    elif type_ in NUMERIC:
        width, order = NUMERIC[type_]
        full = (1 << (8 * width)) - 1
        v = parse_number(value)
        if v > full:
            raise Inexact("a value wider than its type")
        mask = parse_number(match.get("mask")) if match.get("mask") else full
        mask &= full
        if v & ~mask & full:
            raise Inexact("a value with bits outside its mask")
        data = v.to_bytes(width, order)
        mb = mask.to_bytes(width, order)
    else:
        raise Inexact(f"type {type_}")
    if any(m not in (0, 0xFF) for m in mb):
        raise Inexact("a mask with partial bytes")
    out = {start + k: b for k, (b, m) in enumerate(zip(data, mb)) if m}
    if not out:
        raise Inexact("a mask of zero")
    return out


def paths(magic_elements):
    """[(path label, [match, ...])] for every top-level-to-leaf path."""
    out = []

    def walk(match, label, chain):
        kids = match.findall(NS + "match")
        if not kids:
            out.append((label, chain + [match]))
            return
        for k, kid in enumerate(kids, 1):
            walk(kid, f"{label}.{k}", chain + [match])
    n = 0
    for magic in magic_elements:
        for top in magic.findall(NS + "match"):
            n += 1
            walk(top, str(n), [])
    return out


def propose(chain):
    """((kind, offset, mask, tokens), fixed) or (None, reason)."""
    merged = {}
    for m in chain:
        try:
            part = placed(m)
        except Inexact as e:
            return None, str(e) if m is chain[0] else "child: " + str(e)
        for k, b in part.items():
            if k in merged and merged[k] != b:
                return None, "children contradict their parent"
            merged[k] = b
    first = min(merged)
    span = max(merged) - first + 1
    if span > ROW_BYTES:
        return None, "bytes spread over more than one row"
    if len(merged) < MIN_FIXED:
        return None, f"fewer than {MIN_FIXED} fixed bytes"
    cells = [merged.get(first + k) for k in range(span)]
    mask = 0
    for k, b in enumerate(cells):
        if b is not None:
            mask |= 1 << k
    tokens = " ".join(".." if b is None else f"{b:02X}" for b in cells)
    return (0, first, mask, tokens), len(merged)


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def data_rows(lines):
    header_seen = False
    for i, line in enumerate(lines):
        if line.startswith("#") or not line:
            continue
        if not header_seen:
            header_seen = True
            continue
        yield i, line.split("\t")


def load_exclusions(path):
    out = set()
    if not path:
        return out
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                out.add(tuple(line.split()))
    return out


def load_types(path):
    """{type or alias: (type, [magic elements])}"""
    root = ET.parse(path).getroot()
    out = {}
    for mt in root.findall(NS + "mime-type"):
        name = mt.get("type")
        entry = (name, mt.findall(NS + "magic"))
        out[name] = entry
    for mt in root.findall(NS + "mime-type"):
        for alias in mt.findall(NS + "alias"):
            out.setdefault(alias.get("type"), out[mt.get("type")])
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--xml", default=DEFAULT_XML)
    ap.add_argument("--write", action="store_true",
                    help="insert the proposals into patterns.tsv")
    ap.add_argument("--skipped", action="store_true",
                    help="list the paths left out and why")
    ap.add_argument("--exclude", help="file of 'TYPE', 'TYPE PATH' or "
                    "'format N' lines to leave out")
    args = ap.parse_args()

    types = load_types(args.xml)
    excluded = load_exclusions(args.exclude)
    patterns_path = os.path.join(DATA, "patterns.tsv")
    prows = list(data_rows(read_tsv(patterns_path)))
    with_rows = {int(f[0]) for _, f in prows}
    existing = {(f[3], f[4], f[5], f[6]): int(f[0]) for _, f in prows}

    proposals = []   # (format, type, label, priority, row, fixed)
    skipped = collections.Counter()
    skipped_list = []

    def skip(fmt, where, why):
        skipped[why] += 1
        skipped_list.append((fmt, where, why))

    for _, f in data_rows(read_tsv(os.path.join(DATA, "format_sources.tsv"))):
        fmt, source, mime = int(f[0]), f[1], f[2]
        if source != "freedesktop" or fmt in with_rows:
            continue
        if mime not in types:
            skip(fmt, mime, "type not in the database")
            continue
        name, magics = types[mime]
        if not magics:
            skip(fmt, name, "no magic")
            continue
        if ("format", str(fmt)) in excluded or (name,) in excluded:
            skip(fmt, name, "reviewed as generic")
            continue
        seen = set()
        numbered = paths(magics)
        owner = {}
        for magic in magics:
            for top in magic.findall(NS + "match"):
                owner[id(top)] = magic.get("priority", "50")
        for label, chain in numbered:
            where = f"{name} {label}"
            if (name, label) in excluded or \
                    (name, label.split(".")[0]) in excluded:
                skip(fmt, where, "reviewed as generic")
                continue
            row, fixed = propose(chain)
            if row is None:
                skip(fmt, where, fixed)
                continue
            if row in seen:
                continue
            seen.add(row)
            proposals.append((fmt, name, label, owner[id(chain[0])], row,
                              fixed))

    # A pattern proposed for two of our formats, or already in the table
    # for another, decides nothing sound: leave it out.
    owners = collections.defaultdict(set)
    for p in proposals:
        owners[p[4]].add(p[0])
    kept = []
    for p in proposals:
        fmt, name, label, prio, row, fixed = p
        kind, offset, mask, tokens = row
        key = (str(kind), str(offset), f"0x{mask:X}", tokens)
        where = f"{name} {label}"
        if len(owners[row]) > 1:
            skip(fmt, where, "the same bytes proposed for two of our formats")
        elif key in existing:
            skip(fmt, where, f"the same bytes already name format "
                             f"{existing[key]}")
        else:
            kept.append(p)

    by_format = collections.defaultdict(list)
    for p in kept:
        by_format[p[0]].append(p)
    rows = []
    for fmt, ps in by_format.items():
        ps.sort(key=lambda p: -p[5])
        for variant, (fmt, name, label, mprio, row, fixed) in enumerate(ps):
            if variant > MAX_VARIANT:
                skip(fmt, name, "more than 15 rows for one format")
                continue
            kind, offset, mask, tokens = row
            source = f"freedesktop:{name} magic (priority {mprio})"
            prio = priority_for(fixed)
            rows.append((prio, fixed, fmt, variant,
                         f"{fmt}\t{variant}\t{prio}\t{kind}\t{offset}\t"
                         f"0x{mask:X}\t{tokens}\t{source}", label))
    rows.sort(key=lambda r: (-r[0], -r[1], r[2], r[3]))

    if args.skipped:
        for fmt, where, why in skipped_list:
            print(f"skip\t{fmt}\t{where}\t{why}")
    for r in rows:
        print(r[4])
    print(f"# {len(rows)} rows for {len(by_format)} formats; skipped: " +
          "; ".join(f"{why}: {n}" for why, n in skipped.most_common()),
          file=sys.stderr)

    if args.write and rows:
        # Re-read right before writing; insert each priority's block after
        # the last row of that priority or above.
        lines = read_tsv(patterns_path)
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
        with open(patterns_path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))


if __name__ == "__main__":
    main()
