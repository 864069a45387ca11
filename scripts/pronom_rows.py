#!/usr/bin/env python3
"""Pattern rows from PRONOM internal signatures.

Usage:
  scripts/pronom_rows.py [--droid XML] [--write] [--skipped] [--exclude FILE]

For every (format, PUID) row of engine/knowledge/data/format_sources.tsv
whose format has no row in patterns.tsv yet, the PUID's internal signatures
in the DROID signature file are read, and a pattern row is proposed for
each signature whose bytes lie at a fixed place: a fixed offset from the
start of the file (kind 0; offset 0 is a header pattern, any other offset a
pattern at that offset) or a fixed distance before the end (kind 1).

A DROID sub-sequence is an anchor sequence with fragments on either side,
separated by gaps; a gap of fixed width is a run of any bytes and becomes
cleared mask bits. A sub-sequence is taken only when its place and all its
gaps are fixed and every fragment position holds a single plain byte string
(no alternatives, no byte ranges). A signature whose placed parts all fit
one row (32 bytes, one reference point) becomes one row with at least 4
fixed bytes; otherwise its most telling placed part alone is taken when it
holds at least 6 fixed bytes, since it says less than the whole signature.

Rows get a low-to-middle priority from their number of fixed bytes (12 and
more: 4, 8 to 11: 3, 4 to 7: 2) and go after the rows already there at that
priority, so that current identifications keep precedence; longer rows come
first among the new ones. Nothing is re-sorted.

Without --write the proposals are printed as table rows; --write inserts
them into patterns.tsv (re-reading it first). --exclude names a file of
lines "PUID" or "PUID SIGID" or "format FORMAT" to leave out (reviewed as
too generic). --skipped lists what was left out and why.
"""

import collections
import copy
import itertools
import os
import re
import xml.etree.ElementTree as ET

from pattern_rows import (MIN_FIXED, REFERENCE, ROW_BYTES, TOO_MANY, Inexact,
                          Skips, arguments, drop_shared, insert_rows,
                          load_exclusions, load_patterns, report, row_from,
                          source_rows, table_rows)

DEFAULT_DROID = os.path.join(REFERENCE, "pronom-droid",
                             "DROID_SignatureFile_V122.xml")
NS = "{http://www.nationalarchives.gov.uk/pronom/SignatureFile}"
MIN_WHOLE = MIN_FIXED  # fixed bytes of a row that is a whole signature
MIN_PART = 6         # fixed bytes of a row that is one part of a signature
MAX_CHOICES = 6   # rows one signature may become through its alternatives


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


def expand(sig):
    """The signature once per choice among alternative fragments (each
    choice a signature of its own, and together exactly the original), or
    the signature itself when it has none; None when there are more than
    MAX_CHOICES choices."""
    groups = []
    for sub in sig.iter(NS + "SubSequence"):
        for tag in ("LeftFragment", "RightFragment"):
            by_pos = collections.defaultdict(list)
            for f in sub.findall(NS + tag):
                by_pos[f.get("Position")].append(f)
            groups += [(sub, g) for g in by_pos.values() if len(g) > 1]
    if not groups:
        return [sig]
    count = 1
    for _, g in groups:
        count *= len(g)
    if count > MAX_CHOICES:
        return None
    out = []
    for choice in itertools.product(*[range(len(g)) for _, g in groups]):
        for (sub, g), pick in zip(groups, choice):
            for k, f in enumerate(g):
                if k != pick:
                    sub.remove(f)
        out.append(copy.deepcopy(sig))
        for (sub, g), pick in zip(groups, choice):
            for k, f in enumerate(g):
                if k != pick:
                    sub.append(f)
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


def propose(sig):
    """(row, reason): row is (kind, offset, mask, tokens, fixed) or None
    with the reason it is skipped."""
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


def main():
    args = arguments(__doc__, "--droid", DEFAULT_DROID, "signatures",
                     "PUIDs, 'PUID SIGID' or 'format N'")

    sigs, droid = load_droid(args.droid)
    excluded = load_exclusions(args.exclude)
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

    kept = drop_shared(proposals, lambda p: (p[0], p[4][:4]), existing,
                       lambda p, why: skip(p[0], p[1], p[2], why))

    # Variants per format in order of telling-ness.
    def make(p):
        fmt, puid, sid, name, row = p
        source = f"pronom:{puid} internal signature {sid} ({name})"
        return row[4], row[:4], source
    rows, formats = table_rows(kept, lambda p: p[0], lambda p: -p[4][4],
                               make, lambda p: skip.tally(TOO_MANY))

    report(rows, formats, skip, args.skipped)
    if args.write:
        insert_rows(rows)


if __name__ == "__main__":
    main()
