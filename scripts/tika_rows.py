#!/usr/bin/env python3
"""Pattern rows from Apache Tika's magic (tika-mimetypes.xml).

Usage:
  scripts/tika_rows.py [--xml FILE] [--write] [--skipped] [--exclude FILE]

For every (format, MIME type) row of engine/knowledge/data/format_sources.tsv
with source tika whose format has no row in patterns.tsv yet, the type's
<magic> rules are read (aliases resolved). As in shared-mime-info, a <match>
with children holds only when one of its children holds as well, so every
path from a top-level match down to a match without children is one
alternative that needs all the matches on it; the matches of a path are
folded into one row (they must agree where they overlap and fit 32 bytes)
holding at least 4 fixed bytes. A match is taken when it says exactly which
bytes lie where:
  offset    a single offset "N" (or "N:N");
  type      string (escapes honoured; a value written 0x... is hexadecimal
            bytes), unicodeLE (the text in UTF-16LE), big16, big32,
            little16, little32, host16, host32 (host order read as
            little-endian: the machines this runs on are);
  mask      optional; a mask byte 00 leaves its byte out, FF fixes it, and
            a partial byte gives one row per value it allows (at most four
            rows for a path);
or when it is a text within the first bytes:
  string or stringignorecase at a range "0:M": a text searched within the
            first M + length bytes (kind 4, or 5 in any case);
  stringignorecase at offset 0: a text in any case within the first length
            bytes, which places it at 0 (kind 5).
A search text holding a space or a zero byte is left out (the engine's
search reads a zero byte of the file as a space), and so is a search on a
path of nested matches. A row whose last fixed byte is 00 is left out:
the engine compares a byte just past the end of a file as a zero, so it
would also take a file one byte shorter. Ranges not starting at 0, regex,
matches with
minShouldMatch, and every other type are left out. Only offsets and bytes
carry over; the source column names the type and its magic priority.

Rows get a low-to-middle priority from their number of fixed bytes (12 and
more: 4, 8 to 11: 3, 4 to 7: 2) and go after the rows already there at that
priority, so that current identifications keep precedence; longer rows come
first among the new ones. Nothing is re-sorted.

Without --write the proposals are printed as table rows; --write inserts
them into patterns.tsv (re-reading it first). --exclude names a file of
lines "TYPE" (all of its magic), "TYPE PATH" (one path, such as 2 or 2.1)
or "format N" to leave out (reviewed as generic or clashing). --skipped
lists what was left out and why.
"""

import os
import re

from freedesktop_rows import (NUMERIC, Search, database_main,
                              match_attributes, numeric_match, propose,
                              string_mask)
from pattern_rows import REFERENCE, Inexact, masked_alternatives, unescape

DEFAULT_XML = os.path.join(REFERENCE, "apache-tika", "tika-mimetypes.xml")
TEXT_TYPES = ("string", "stringignorecase", "unicodeLE")


def value_bytes(type_, value):
    """The bytes of a text match's value."""
    if re.fullmatch(r"0[xX](?:[0-9A-Fa-f]{2})+", value):
        return bytes.fromhex(value[2:])
    data = unescape(value, "a string value")
    if type_ == "unicodeLE":
        data = data.decode("latin-1").encode("utf-16-le")
    return data


def placed(match):
    """[{offset: byte}] alternatives of one match, a Search, or Inexact."""
    type_ = match.get("type")
    if match.get("minShouldMatch"):
        raise Inexact("minShouldMatch")
    start, last, value = match_attributes(match)
    ranged = last != start
    mask_text = match.get("mask")
    if type_ in TEXT_TYPES:
        data = value_bytes(type_, value)
        if not data:
            raise Inexact("an empty string")
        if mask_text and (type_ == "stringignorecase" or ranged):
            raise Inexact("a mask on a text in any case or in a range")
        mb = string_mask(mask_text, len(data))
    elif type_ in NUMERIC:
        if ranged:
            raise Inexact("a range of offsets for a numeric value")
        v, mask, width, order = numeric_match(type_, value, mask_text)
        data = (v & mask).to_bytes(width, order)
        mb = mask.to_bytes(width, order)
    else:
        raise Inexact(f"type {type_}")
    any_case = type_ == "stringignorecase"
    if ranged or any_case:
        # The engine's text search looks from the start of the file: a range
        # N:M lets the value start anywhere from N to M, so only N = 0 says
        # as much as the source; a text at offset 0 in any case is the text
        # within the first length bytes.
        if start != 0:
            raise Inexact("a range of offsets not starting at 0" if ranged
                          else "a text in any case away from the start")
        return Search(data, (last if ranged else 0) + len(data), any_case)
    return masked_alternatives(start, data, mb)


def ends_in_zero(row):
    """Whether the last fixed byte of a row counted from the start is 00:
    the engine compares a byte just past the end of the file as a zero, so
    such a row would also take a file that ends before that byte."""
    kind, _, _, tokens = row
    fixed = [t for t in tokens.split() if t != ".."]
    return kind == 0 and fixed[-1] == "00"


def propose_path(chain):
    """The rows of one path as propose() gives them, none when one of them
    ends in a zero byte."""
    rows, why = propose(chain, placed)
    if any(ends_in_zero(row) for row, _ in rows):
        return [], "the last fixed byte is zero"
    return rows, why


def main():
    # Tika's database has the layout of shared-mime-info's, its elements
    # without a namespace.
    database_main(__doc__, "tika", DEFAULT_XML, "",
                  "reviewed as generic or clashing", propose_path)


if __name__ == "__main__":
    main()
