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
  offset    a single offset "N" (or "N:N");
  type      string (escapes honoured), byte, big16, big32, little16,
            little32, host16, host32 (host order read as little-endian:
            the machines this runs on are);
  mask      optional; a mask byte 00 becomes a cleared row mask bit, FF a
            set one, and a byte that clears only some bits gives one row
            per value it allows (at most four rows for a path).
The matches of a path are folded into one row (they must agree where they
overlap and fit 32 bytes) holding at least 4 fixed bytes. A path of a
single unmasked string at a range "0:M" becomes a text searched within the
first M + length bytes (kind 4), unless the text holds a space or a zero
byte, which the engine's search would also match with a zero byte of the
file; a range not starting at 0, or one on a path of nested matches, is
left out. Only offsets and bytes carry over; the source column names the
type and its magic priority.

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

import os
import re
import xml.etree.ElementTree as ET

from pattern_rows import (MAX_ALTERNATIVES, MIN_FIXED, REFERENCE, TOO_MANY,
                          Inexact, Skips, arguments, drop_shared, finish,
                          int_literal, load_exclusions, load_patterns,
                          masked_alternatives, merge_alternatives, row_from,
                          search_row, source_rows, table_rows, unescape)

DEFAULT_XML = os.path.join(REFERENCE, "freedesktop-shared-mime-info",
                           "freedesktop.org.xml")
NS = "{http://www.freedesktop.org/standards/shared-mime-info}"

NUMERIC = {"byte": (1, "little"), "big16": (2, "big"), "big32": (4, "big"),
           "little16": (2, "little"), "little32": (4, "little"),
           "host16": (2, "little"), "host32": (4, "little")}


def parse_number(text):
    """A number as a value or mask attribute writes it."""
    m = re.fullmatch(r"\s*(0[xX][0-9A-Fa-f]+|0[0-7]*|[1-9][0-9]*)\s*", text)
    if not m:
        raise Inexact(f"a value that is not a plain number ({text})")
    return int_literal(m.group(1))


class Search:
    """A string match within a range of offsets that starts at 0: the text
    lies wholly within the first window bytes."""

    def __init__(self, data, window, any_case=False):
        self.data = data
        self.window = window
        self.any_case = any_case


def match_attributes(match):
    """(first, last, value) of a match: the least and the greatest offset
    its offset "N" or "N:M" allows (the same for a single offset), and its
    value; Inexact when either cannot be read."""
    lo, _, hi = match.get("offset", "").partition(":")
    if not re.fullmatch(r"[0-9]+", lo) or (hi and not
                                            re.fullmatch(r"[0-9]+", hi)):
        raise Inexact("an offset that is not a number")
    value = match.get("value")
    if value is None:
        raise Inexact("no value")
    return int(lo), int(hi) if hi else int(lo), value


def string_mask(mask_text, length):
    """The mask bytes of a text match of length bytes: its hexadecimal
    mask, one byte per byte of the text, or every byte fixed without one."""
    if not mask_text:
        return b"\xff" * length
    if not re.fullmatch(r"0[xX][0-9A-Fa-f]+", mask_text):
        raise Inexact("a string mask that is not hex")
    digits = mask_text[2:]
    if len(digits) % 2:
        digits = "0" + digits
    mb = bytes.fromhex(digits)
    if len(mb) != length:
        raise Inexact("a string mask of another length")
    return mb


def numeric_match(type_, value, mask_text):
    """(value, mask, width, byte order) of a match of a NUMERIC type; the
    mask has every bit of the width set without a mask attribute."""
    width, order = NUMERIC[type_]
    full = (1 << (8 * width)) - 1
    v = parse_number(value)
    if v > full:
        raise Inexact("a value wider than its type")
    mask = parse_number(mask_text) & full if mask_text else full
    return v, mask, width, order


def placed(match):
    """[{offset: byte}] of one match (alternatives, more than one only
    where a mask clears some bits of a byte), a Search, or Inexact."""
    type_ = match.get("type")
    start, last, value = match_attributes(match)
    ranged = last != start
    if type_ == "string":
        data = unescape(value, "a string value")
        if not data:
            raise Inexact("an empty string")
        mb = string_mask(match.get("mask"), len(data))
    elif type_ in NUMERIC:
        v, mask, width, order = numeric_match(type_, value, match.get("mask"))
        if v & ~mask:
            raise Inexact("a value with bits outside its mask")
        data = v.to_bytes(width, order)
        mb = mask.to_bytes(width, order)
    else:
        raise Inexact(f"type {type_}")
    if ranged:
        # A range N:M lets the value start anywhere from N to M. The
        # engine's text search looks from the start of the file, so only a
        # range from 0 says as much as the source: the text then lies
        # within the first M + length bytes.
        if type_ != "string" or match.get("mask"):
            raise Inexact("a range of offsets for a masked or numeric value")
        if start != 0:
            raise Inexact("a range of offsets not starting at 0")
        return Search(data, last + len(data))
    return masked_alternatives(start, data, mb)


def paths(magic_elements, tag=NS + "match"):
    """[(path label, [match, ...])] for every top-level-to-leaf path (tag
    names the match elements)."""
    out = []

    def walk(match, label, chain):
        kids = match.findall(tag)
        if not kids:
            out.append((label, chain + [match]))
            return
        for k, kid in enumerate(kids, 1):
            walk(kid, f"{label}.{k}", chain + [match])
    n = 0
    for magic in magic_elements:
        for top in magic.findall(tag):
            n += 1
            walk(top, str(n), [])
    return out


def propose(chain, place=placed):
    """([((kind, offset, mask, tokens), fixed)], "") or ([], reason);
    place(match) reads one match as placed() does."""
    merged = [{}]
    for m in chain:
        try:
            part = place(m)
        except Inexact as e:
            return [], str(e) if m is chain[0] else "child: " + str(e)
        if isinstance(part, Search):
            # A text searched in a range is a row of its own: the bytes of
            # other matches on the path could not be placed beside it.
            if len(chain) > 1:
                return [], "a range of offsets on a path of nested matches"
            try:
                row = search_row(part.data, part.window, part.any_case)
            except Inexact as e:
                return [], str(e)
            return [(row, len(part.data))], ""
        out = merge_alternatives(merged, part)
        if not out:
            return [], "children contradict their parent"
        if len(out) > MAX_ALTERNATIVES:
            return [], "a mask with partial bytes"
        merged = out
    rows = []
    for part in merged:
        row = row_from(part, False)
        if row is None:
            return [], "bytes spread over more than one row"
        if len(part) < MIN_FIXED:
            return [], f"fewer than {MIN_FIXED} fixed bytes"
        rows.append((row, len(part)))
    return rows, ""


def load_types(path, ns=NS):
    """{type or alias: (type, [magic elements])}; ns is the namespace of
    the database's elements."""
    root = ET.parse(path).getroot()
    out = {}
    for mt in root.findall(ns + "mime-type"):
        out[mt.get("type")] = (mt.get("type"), mt.findall(ns + "magic"))
    for mt in root.findall(ns + "mime-type"):
        for alias in mt.findall(ns + "alias"):
            out.setdefault(alias.get("type"), out[mt.get("type")])
    return out


def database_main(doc, source, default_xml, ns, reviewed, propose_path):
    """The whole run of a script reading a database laid out as this one
    (<mime-type> with <alias> and <magic> of nested <match>; ns is the
    namespace of its elements): the format_sources.tsv rows of source, a
    row per path where propose_path(chain) gives one as propose() does,
    the review list's entries skipped as reviewed, and the rows cited as
    "SOURCE:TYPE magic (priority N)"."""
    args = arguments(doc, "--xml", default_xml, "paths",
                     "'TYPE', 'TYPE PATH' or 'format N'")

    types = load_types(args.xml, ns)
    excluded = load_exclusions(args.exclude)
    with_rows, existing = load_patterns()

    proposals = []   # (format, type, label, priority, row, fixed)
    skip = Skips()

    for f in source_rows(source):
        fmt, mime = int(f[0]), f[2]
        if fmt in with_rows:
            continue
        if mime not in types:
            skip(fmt, mime, "type not in the database")
            continue
        name, magics = types[mime]
        if not magics:
            skip(fmt, name, "no magic")
            continue
        if ("format", str(fmt)) in excluded or (name,) in excluded:
            skip(fmt, name, reviewed)
            continue
        seen = set()
        owner = {}
        for magic in magics:
            for top in magic.findall(ns + "match"):
                owner[id(top)] = magic.get("priority", "50")
        for label, chain in paths(magics, ns + "match"):
            where = f"{name} {label}"
            if (name, label) in excluded or \
                    (name, label.split(".")[0]) in excluded:
                skip(fmt, where, reviewed)
                continue
            rows, why = propose_path(chain)
            if not rows:
                skip(fmt, where, why)
                continue
            for row, fixed in rows:
                if row in seen:
                    continue
                seen.add(row)
                proposals.append((fmt, name, label, owner[id(chain[0])], row,
                                  fixed))

    kept = drop_shared(proposals, lambda p: (p[0], p[4]), existing,
                       lambda p, why: skip(p[0], f"{p[1]} {p[2]}", why))

    def make(p):
        fmt, name, label, mprio, row, fixed = p
        return fixed, row, f"{source}:{name} magic (priority {mprio})"
    rows, formats = table_rows(kept, lambda p: p[0], lambda p: -p[5], make,
                               lambda p: skip(p[0], p[1], TOO_MANY))

    finish(rows, formats, skip, args)


def main():
    database_main(__doc__, "freedesktop", DEFAULT_XML, NS,
                  "reviewed as generic", propose)


if __name__ == "__main__":
    main()
