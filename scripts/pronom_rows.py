#!/usr/bin/env python3
"""Pattern rows from PRONOM internal signatures.

Usage:
  scripts/pronom_rows.py [--droid XML] [--write] [--skipped] [--exclude FILE]

For every (format, PUID) row of engine/knowledge/data/format_sources.tsv
whose format has no row in patterns.tsv yet, the PUID's internal signatures
in the DROID signature file are read, and pattern rows are proposed that
find exactly the files the signature finds (or, for a long or partly
unplaceable signature, its most telling part; see below):

- bytes at a fixed place: a fixed offset from the start of the file
  (kind 0; offset 0 is a header pattern, any other offset a pattern at that
  offset) or a fixed distance before the end (kind 1);
- choices: alternative fragments, a gap of varying width, a byte range
  [lo:hi] inside a fragment, and a sub-sequence placed within a range of
  offsets each make one signature per choice, when they make at most
  MAX_CHOICES together; each choice becomes a row, and every choice must
  make one, so that the rows together say what the signature says;
- a signature that is one sub-sequence of plain contiguous bytes found
  anywhere from the start of the file up to an offset becomes a text
  search (kind 4) through that window plus the text's length, when the
  text holds at least MIN_SEARCH bytes (MIN_PART in a window of at most
  SHORT_WINDOW bytes), the window is at most MAX_WINDOW bytes, and the
  text is not one the search would take as UTF-16 (every other byte zero,
  which it compares on the odd bytes only) and holds no zero byte or space
  (the search takes one for the other). Ranges that start above 0 are
  enumerated instead, since a search would also find the text before its
  least offset.

A DROID sub-sequence is an anchor sequence with fragments on either side,
separated by gaps; a gap of fixed width is a run of any bytes and becomes
cleared mask bits. A signature whose placed parts all fit one row (32
bytes, one reference point) becomes one row with at least 4 fixed bytes;
otherwise its most telling placed part alone is taken when it holds at
least 6 fixed bytes, since it says less than the whole signature. Byte
negations ([!xx]) and sequences found anywhere stay unexpressed.

Rows get a low-to-middle priority from their number of fixed bytes (12 and
more: 4, 8 to 11: 3, 4 to 7: 2) and go after the rows already there at that
priority, so that current identifications keep precedence; longer rows come
first among the new ones. Nothing is re-sorted.

Without --write the proposals are printed as table rows; --write inserts
them into patterns.tsv (re-reading it first). --exclude names a file of
lines "PUID" or "PUID SIGID" or "format FORMAT" to leave out (reviewed as
too generic; scripts/pronom_rows_excluded.txt unless given), and
scripts/pronom_rows_owners.txt gives the signatures of a PRONOM entry that
several of our formats map to, to the one format that is that kind.
--skipped lists what was left out and why.
"""

import collections
import copy
import itertools
import os
import re
import xml.etree.ElementTree as ET

from pattern_rows import (MIN_FIXED, REFERENCE, ROW_BYTES, TOO_MANY, Inexact,
                          Skips, arguments, drop_shared, finish,
                          load_exclusions, load_patterns, row_from,
                          source_rows, table_rows)

DEFAULT_DROID = os.path.join(REFERENCE, "pronom-droid",
                             "DROID_SignatureFile_V122.xml")
NS = "{http://www.nationalarchives.gov.uk/pronom/SignatureFile}"
HERE = os.path.dirname(os.path.abspath(__file__))
# Review lists: signatures left out, and signatures of one PRONOM entry
# that several of our formats map to, given to the one they name.
DEFAULT_EXCLUDE = os.path.join(HERE, "pronom_rows_excluded.txt")
DEFAULT_OWNERS = os.path.join(HERE, "pronom_rows_owners.txt")
MIN_WHOLE = MIN_FIXED  # fixed bytes of a row that is a whole signature
MIN_PART = 6         # fixed bytes of a row that is one part of a signature
MAX_CHOICES = 15  # rows one signature may become through its choices


def plain(text):
    if not re.fullmatch(r"(?:[0-9A-Fa-f]{2})+", text or ""):
        raise Inexact("byte ranges or alternatives inside a fragment")
    return bytes.fromhex(text)


def fragments(sub, tag):
    """Fragments of one side in order of position (1 = next to the anchor),
    each as (bytes, gap) with the gap between it and its inner neighbour."""
    by_pos = collections.defaultdict(list)
    for f in sub.findall(NS + tag):
        by_pos[int(f.get("Position"))].append(f)
    out = []
    for pos in sorted(by_pos):
        group = by_pos[pos]
        if len(group) != 1:
            raise Inexact("alternative fragments")
        f = group[0]
        lo, hi = f.get("MinOffset"), f.get("MaxOffset")
        if lo is None or hi is None or lo != hi:
            raise Inexact("a gap of varying width")
        out.append((plain(f.text), int(lo)))
    if sorted(by_pos) != list(range(1, len(by_pos) + 1)):
        raise Inexact("fragment positions with holes")
    return out


def layout(sub):
    """The sub-sequence as a list of bytes or None (any byte), left to right."""
    anchor = plain(sub.findtext(NS + "Sequence"))
    cells = list(anchor)
    for data, gap in fragments(sub, "LeftFragment"):
        cells = list(data) + [None] * gap + cells
    for data, gap in fragments(sub, "RightFragment"):
        cells = cells + [None] * gap + list(data)
    return cells


def placed_parts(sig):
    """Yield (reference, placed, exact) per byte sequence: placed maps a
    byte's place (offset from the start, or distance of the byte from the
    end counted 1 for the last byte) to its value for every sub-sequence
    whose place is fixed, as a list of dicts; exact is False when some
    sub-sequence could not be placed."""
    result = []
    for seq in sig.findall(NS + "ByteSequence"):
        ref = seq.get("Reference")
        if ref not in ("BOFoffset", "EOFoffset"):
            result.append((None, [], False, "a sequence found anywhere"))
            continue
        subs = sorted(seq.findall(NS + "SubSequence"),
                      key=lambda s: int(s.get("Position")))
        cursor = 0
        placed, exact, why = [], True, ""
        for sub in subs:
            lo, hi = sub.get("SubSeqMinOffset"), sub.get("SubSeqMaxOffset")
            if cursor is None or lo is None or hi is None or lo != hi:
                exact, cursor = False, None
                why = why or "a variable offset"
                continue
            try:
                cells = layout(sub)
            except Inexact as e:
                exact, cursor = False, None
                why = why or str(e)
                continue
            start = cursor + int(lo)
            part = {}
            if ref == "BOFoffset":
                for k, b in enumerate(cells):
                    if b is not None:
                        part[start + k] = b
            else:
                # start counts from the end to the sub-sequence's last byte
                n = len(cells)
                for k, b in enumerate(cells):
                    if b is not None:
                        part[start + n - k] = b
            placed.append(part)
            cursor = start + len(cells)
        result.append((ref, placed, exact, why))
    return result


def row_of(ref, part):
    """The row of a dict of placed bytes, or None when it does not fit one
    row."""
    return row_from(part, ref != "BOFoffset", past_end_ok=True)


def truncate(ref, part):
    """The first ROW_BYTES of a long part (from the reference point)."""
    keys = sorted(part) if ref == "BOFoffset" else sorted(part, reverse=True)
    first = keys[0]
    if ref == "BOFoffset":
        return {k: part[k] for k in keys if k < first + ROW_BYTES}
    return {k: part[k] for k in keys if k > first - ROW_BYTES}


def alternative_groups(sig):
    """Choice points of alternative fragments: (element, options), an
    option being the fragment kept at that position (the others go)."""
    out = []
    for sub in sig.iter(NS + "SubSequence"):
        for tag in ("LeftFragment", "RightFragment"):
            by_pos = collections.defaultdict(list)
            for f in sub.findall(NS + tag):
                by_pos[f.get("Position")].append(f)
            for g in by_pos.values():
                if len(g) > 1:
                    out.append(("keep", sub, g))
    return out


def width_groups(sig):
    """Choice points of gaps of varying width: one option per width."""
    out = []
    for sub in sig.iter(NS + "SubSequence"):
        for f in sub:
            if f.tag not in (NS + "LeftFragment", NS + "RightFragment"):
                continue
            lo, hi = f.get("MinOffset"), f.get("MaxOffset")
            if lo is not None and hi is not None and int(lo) < int(hi):
                out.append(("width", f, list(range(int(lo), int(hi) + 1))))
    return out


def offset_groups(sig):
    """Choice points of sub-sequences placed within a range of offsets:
    one option per offset. The only sub-sequence of a signature, when its
    range starts at the reference point, is left to search_row (one text
    search says the same)."""
    subs = list(sig.iter(NS + "SubSequence"))
    out = []
    for sub in subs:
        lo, hi = sub.get("SubSeqMinOffset"), sub.get("SubSeqMaxOffset")
        if lo is None or hi is None or int(lo) >= int(hi):
            continue
        if len(subs) == 1 and int(lo) == 0:
            continue
        out.append(("offset", sub, list(range(int(lo), int(hi) + 1))))
    return out


RANGE = re.compile(r"\[([0-9A-Fa-f]{2}):([0-9A-Fa-f]{2})\]")


def range_groups(sig):
    """Choice points of byte ranges [lo:hi] inside a fragment or an anchor
    sequence: one option per byte value (the text with that range
    written as the byte)."""
    out = []
    for el in sig.iter():
        if el.tag not in (NS + "Sequence", NS + "LeftFragment",
                          NS + "RightFragment") or not el.text:
            continue
        for m in RANGE.finditer(el.text):
            lo, hi = int(m.group(1), 16), int(m.group(2), 16)
            if lo <= hi:
                out.append(("range", el, (m.start(), m.end(),
                                          list(range(lo, hi + 1)))))
    return out


# The attributes holding the least and greatest value of a choice point that
# is a range: a gap's width, or a sub-sequence's offset.
BOUNDS = {"width": ("MinOffset", "MaxOffset"),
          "offset": ("SubSeqMinOffset", "SubSeqMaxOffset")}


def apply_choice(group, pick):
    """Sets the choice point to its option number pick; returns the undo."""
    what, el, options = group
    if what == "keep":
        sub, frags = el, options
        gone = [f for k, f in enumerate(frags) if k != pick]
        for f in gone:
            sub.remove(f)
        return lambda: [sub.append(f) for f in gone]
    if what in BOUNDS:
        lo, hi = BOUNDS[what]
        old = (el.get(lo), el.get(hi))
        el.set(lo, str(options[pick]))
        el.set(hi, str(options[pick]))
        return lambda: (el.set(lo, old[0]), el.set(hi, old[1]))
    start, end, values = options
    old = el.text
    el.text = old[:start] + f"{values[pick]:02X}" + old[end:]
    return lambda: setattr(el, "text", old)


def option_count(group):
    """The number of options of a choice point."""
    what, _, options = group
    return len(options[2]) if what == "range" else len(options)


def count_choices(groups):
    count = 1
    for g in groups:
        count *= option_count(g)
    return count


def choice_points(sig):
    """The choice points to enumerate, or None when they make more than
    MAX_CHOICES signatures. A range of offsets that would make too many
    is left for a text search (search_row) instead."""
    groups = alternative_groups(sig) + width_groups(sig) + range_groups(sig)
    # Ranges are rewritten last to first inside one text, so that the
    # places of the earlier ones stay right.
    groups.sort(key=lambda g: (1, -g[2][0]) if g[0] == "range" else (0, 0))
    with_offsets = groups + offset_groups(sig)
    if count_choices(with_offsets) <= MAX_CHOICES:
        return with_offsets
    if count_choices(groups) <= MAX_CHOICES:
        return groups
    return None


def expand(sig):
    """The signature once per choice at its choice points (alternative
    fragments, gaps of varying width, byte ranges, and sub-sequences placed
    within a range of offsets), each choice a signature of its own and
    together exactly the original; the signature itself when it has none;
    None when there are more than MAX_CHOICES choices."""
    groups = choice_points(sig)
    if groups is None:
        return None
    if not groups:
        return [sig]
    out = []
    for choice in itertools.product(*[range(option_count(g))
                                      for g in groups]):
        undo = [apply_choice(g, pick) for g, pick in zip(groups, choice)]
        out.append(copy.deepcopy(sig))
        for u in reversed(undo):
            u()
    return out


def propose_all(sig):
    """[(row, choice)] for the signature, or ([], reason). choice numbers
    the alternative taken (0 when there was none)."""
    sigs = expand(sig)
    if sigs is None:
        return [], f"more than {MAX_CHOICES} choices among alternatives"
    rows, reasons = [], []
    for sub_sig in sigs:
        row, why = propose(sub_sig)
        if row is None:
            reasons.append(why)
        else:
            rows.append(row)
    if reasons:
        # Every choice must become a row, or the rows would say less
        # (or other) than the signature.
        return [], reasons[0] + (" (in one of its alternatives)"
                                 if len(sigs) > 1 else "")
    return rows, ""


MIN_SEARCH = 8     # bytes of a text searched within a window
SHORT_WINDOW = 64  # a window this short takes texts of MIN_PART bytes
MAX_WINDOW = 4096  # bytes a searched text may lie in


def widened(data):
    """True when the text search would take the bytes as UTF-16LE text and
    compare only every other byte (see io/text_search.cpp)."""
    return (len(data) >= 6 and len(data) % 2 == 0
            and all(data[k] != 0 and data[k + 1] == 0
                    for k in range(0, len(data), 2)))


def search_row(sig):
    """(row, reason) for a signature that is one sub-sequence of plain,
    contiguous bytes found anywhere from the start of the file up to a
    given offset: a text search (kind 4) through the first (largest offset
    + length) bytes, which finds exactly the same files. row is None with
    the reason when the signature is not of that shape."""
    seqs = sig.findall(NS + "ByteSequence")
    if len(seqs) != 1 or seqs[0].get("Reference") != "BOFoffset":
        return None, "not one sequence from the start"
    subs = seqs[0].findall(NS + "SubSequence")
    if len(subs) != 1:
        return None, "not one sub-sequence"
    sub = subs[0]
    lo, hi = sub.get("SubSeqMinOffset"), sub.get("SubSeqMaxOffset")
    if lo != "0" or hi is None or int(hi) == 0:
        return None, "not a range of offsets from the start"
    if sub.findall(NS + "LeftFragment"):
        return None, "a variable offset before left fragments"
    try:
        cells = layout(sub)
    except Inexact as e:
        return None, str(e)
    if None in cells:
        return None, "a gap inside a searched text"
    data = bytes(cells)
    window = int(hi) + len(data)
    least = MIN_SEARCH if window > SHORT_WINDOW else MIN_PART
    if len(data) < least:
        return None, f"a searched text of fewer than {least} bytes"
    if len(data) > ROW_BYTES:
        return None, "a searched text longer than a row"
    if widened(data):
        return None, "a searched text the search takes as UTF-16"
    if 0 in data or 0x20 in data:
        # The search reads a zero byte as a space, in the text and the file.
        return None, "a searched text with a zero byte or a space"
    if window > MAX_WINDOW:
        return None, f"a searched text beyond the first {MAX_WINDOW} bytes"
    mask = (1 << len(data)) - 1
    tokens = " ".join(f"{b:02X}" for b in data)
    return (4, window, mask, tokens, len(data)), ""


def propose(sig):
    """(row, reason): row is (kind, offset, mask, tokens, fixed) or None
    with the reason it is skipped."""
    row, why = search_row(sig)
    if row is not None:
        return row, ""
    seqs = placed_parts(sig)
    all_exact = all(e for _, _, e, _ in seqs)
    parts = [(ref, p) for ref, placed, _, _ in seqs for p in placed]
    if all_exact and len({ref for ref, _ in parts}) == 1 and parts:
        ref = parts[0][0]
        merged = {}
        for _, p in parts:
            merged.update(p)
        row = row_of(ref, merged)
        if row is not None:
            fixed = len(merged)
            if fixed < MIN_WHOLE:
                return None, f"fewer than {MIN_WHOLE} fixed bytes"
            return row + (fixed,), ""
    # One part alone: the most telling placed one.
    best = None
    for ref, p in parts:
        q = p if row_of(ref, p) is not None else truncate(ref, p)
        row = row_of(ref, q)
        if row is not None and (best is None or len(q) > best[1]):
            best = (row, len(q))
    if best is None:
        why = [w for _, _, e, w in seqs if not e]
        return None, (why[0] if why else "no part fits one row")
    if best[1] < MIN_PART:
        why = [w for _, _, e, w in seqs if not e]
        if why and len(parts) <= 1:
            return None, why[0]
        return None, f"a part alone with fewer than {MIN_PART} fixed bytes"
    return best[0] + (best[1],), ""


def load_droid(path):
    root = ET.parse(path).getroot()
    sigs = {s.get("ID"): s for s in root.iter(NS + "InternalSignature")}
    formats = {}
    for ff in root.iter(NS + "FileFormat"):
        name = ff.get("Name", "")
        if ff.get("Version"):
            name += " " + ff.get("Version")
        ids = [e.text for e in ff.findall(NS + "InternalSignatureID")]
        formats[ff.get("PUID")] = (name, ids)
    return sigs, formats


def load_owners(path):
    """{(PUID, SIGID): [(format, bytes or "")]} of the owners list: lines
    "PUID SIGID FORMAT [HEX ...]" ('#' starts a comment)."""
    out = collections.defaultdict(list)
    for words in load_exclusions(path):
        out[(words[0], words[1])].append((int(words[2]),
                                          " ".join(words[3:]).upper()))
    return out


def owned_by(owners, fmt, puid, sid, tokens, skip):
    """True when the owners list leaves a proposal of this signature to
    format fmt: the signature has no owner line, or a line names fmt and
    its bytes (when given) occur in the row's bytes. Otherwise skip(why)."""
    lines = owners.get((puid, sid))
    if not lines:
        return True
    if any(f == fmt and text in tokens for f, text in lines):
        return True
    skip("reviewed: these bytes belong to another of our formats")
    return False


def main():
    args = arguments(__doc__, "--droid", DEFAULT_DROID, "signatures",
                     "PUIDs, 'PUID SIGID' or 'format N'")
    if args.exclude is None:
        args.exclude = DEFAULT_EXCLUDE
    args.owners = DEFAULT_OWNERS

    sigs, droid = load_droid(args.droid)
    excluded = load_exclusions(args.exclude)
    owners = load_owners(args.owners)
    with_rows, existing = load_patterns()

    proposals = []   # (format, puid, sigid, name, row)
    skip = Skips()
    seen_pairs = set()
    for f in source_rows("pronom"):
        fmt, puid = int(f[0]), f[2]
        if fmt in with_rows:
            continue
        if (puid,) in excluded or ("format", str(fmt)) in excluded:
            skip(fmt, puid, "-", "reviewed as generic")
            continue
        if puid not in droid:
            skip.tally("PUID not in the signature file")
            continue
        name, ids = droid[puid]
        if not ids:
            skip.tally("no internal signature")
            continue
        for sid in ids:
            if (puid, sid) in excluded:
                skip(fmt, puid, sid, "reviewed as generic")
                continue
            rows, why = propose_all(sigs[sid])
            if not rows:
                skip(fmt, puid, sid, why)
                continue
            for row in rows:
                if (fmt, row[:4]) in seen_pairs:
                    continue
                seen_pairs.add((fmt, row[:4]))
                proposals.append((fmt, puid, sid, name, row))

    proposals = [p for p in proposals
                 if owned_by(owners, p[0], p[1], p[2], p[4][3],
                             lambda why, p=p: skip(p[0], p[1], p[2], why))]
    kept = drop_shared(proposals, lambda p: (p[0], p[4][:4]), existing,
                       lambda p, why: skip(p[0], p[1], p[2], why))

    # Variants per format in order of telling-ness.
    def make(p):
        fmt, puid, sid, name, row = p
        source = f"pronom:{puid} internal signature {sid} ({name})"
        return row[4], row[:4], source
    rows, formats = table_rows(kept, lambda p: p[0], lambda p: -p[4][4],
                               make, lambda p: skip.tally(TOO_MANY))

    finish(rows, formats, skip, args)


if __name__ == "__main__":
    main()
