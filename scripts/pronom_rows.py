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

import argparse
import collections
import copy
import itertools
import os
import re
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(ROOT, "engine", "knowledge", "data")
DEFAULT_DROID = os.path.join(ROOT, "..", "shared", "reference", "pronom-droid",
                             "DROID_SignatureFile_V122.xml")
NS = "{http://www.nationalarchives.gov.uk/pronom/SignatureFile}"
ROW_BYTES = 32       # bytes a pattern row compares (its mask has 32 bits)
MIN_WHOLE = 4        # fixed bytes of a row that is a whole signature
MIN_PART = 6         # fixed bytes of a row that is one part of a signature
MAX_VARIANT = 14
MAX_CHOICES = 6   # rows one signature may become through its alternatives


def priority_for(fixed):
    if fixed >= 12:
        return 4
    if fixed >= 8:
        return 3
    return 2


class Inexact(Exception):
    """A sub-sequence whose bytes cannot be placed exactly."""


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


def row_from(ref, part):
    """(kind, offset, mask, tokens) of a dict of placed bytes, or None when
    it does not fit one row."""
    if ref == "BOFoffset":
        first = min(part)
        span = max(part) - first + 1
        if span > ROW_BYTES:
            return None
        cells = [part.get(first + k) for k in range(span)]
        kind, offset = 0, first
    else:
        far = max(part)  # distance of the leftmost byte from the end, 1-based
        span = far - min(part) + 1
        if span > ROW_BYTES:
            return None
        cells = [part.get(far - k) for k in range(span)]
        kind, offset = 1, far
    mask = 0
    for k, b in enumerate(cells):
        if b is not None:
            mask |= 1 << k
    tokens = " ".join(".." if b is None else f"{b:02X}" for b in cells)
    return kind, offset, mask, tokens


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
        row = row_from(ref, merged)
        if row is not None:
            fixed = len(merged)
            if fixed < MIN_WHOLE:
                return None, f"fewer than {MIN_WHOLE} fixed bytes"
            return row + (fixed,), ""
    # One part alone: the most telling placed one.
    best = None
    for ref, p in parts:
        q = p if row_from(ref, p) is not None else truncate(ref, p)
        row = row_from(ref, q)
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


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    return lines


def data_rows(lines):
    header_seen = False
    for i, line in enumerate(lines):
        if line.startswith("#") or not line:
            continue
        if not header_seen:
            header_seen = True
            continue
        yield i, line.split("\t")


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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--droid", default=DEFAULT_DROID)
    ap.add_argument("--write", action="store_true",
                    help="insert the proposals into patterns.tsv")
    ap.add_argument("--skipped", action="store_true",
                    help="list the signatures left out and why")
    ap.add_argument("--exclude", help="file of PUIDs, 'PUID SIGID' or "
                    "'format N' lines to leave out")
    args = ap.parse_args()

    sigs, droid = load_droid(args.droid)
    excluded = load_exclusions(args.exclude)
    patterns_path = os.path.join(DATA, "patterns.tsv")
    plines = read_tsv(patterns_path)
    prows = list(data_rows(plines))
    with_rows = {int(f[0]) for _, f in prows}
    existing = {(f[3], f[4], f[5], f[6]): int(f[0]) for _, f in prows}

    proposals = []   # (format, puid, sigid, name, row)
    skipped = collections.Counter()
    skipped_list = []
    seen_pairs = set()
    for _, f in data_rows(read_tsv(os.path.join(DATA, "format_sources.tsv"))):
        fmt, source, puid = int(f[0]), f[1], f[2]
        if source != "pronom" or fmt in with_rows:
            continue
        if (puid,) in excluded or ("format", str(fmt)) in excluded:
            skipped["reviewed as generic"] += 1
            skipped_list.append((fmt, puid, "-", "reviewed as generic"))
            continue
        if puid not in droid:
            skipped["PUID not in the signature file"] += 1
            continue
        name, ids = droid[puid]
        if not ids:
            skipped["no internal signature"] += 1
            continue
        for sid in ids:
            if (puid, sid) in excluded:
                skipped["reviewed as generic"] += 1
                skipped_list.append((fmt, puid, sid, "reviewed as generic"))
                continue
            rows, why = propose_all(sigs[sid])
            if not rows:
                skipped[why] += 1
                skipped_list.append((fmt, puid, sid, why))
                continue
            for row in rows:
                if (fmt, row[:4]) in seen_pairs:
                    continue
                seen_pairs.add((fmt, row[:4]))
                proposals.append((fmt, puid, sid, name, row))

    # A pattern proposed for two of our formats, or already in the table
    # for another, decides nothing sound: leave it out.
    owners = collections.defaultdict(set)
    for fmt, _, _, _, row in proposals:
        owners[row[:4]].add(fmt)
    kept = []
    for p in proposals:
        fmt, puid, sid, name, row = p
        kind, offset, mask, tokens, fixed = row
        key = (str(kind), str(offset), f"0x{mask:X}", tokens)
        if len(owners[row[:4]]) > 1:
            why = "the same bytes proposed for two of our formats"
        elif key in existing:
            why = f"the same bytes already name format {existing[key]}"
        else:
            kept.append(p)
            continue
        skipped[why] += 1
        skipped_list.append((fmt, puid, sid, why))

    # Variants per format in order of telling-ness, at most 15.
    by_format = collections.defaultdict(list)
    for p in kept:
        by_format[p[0]].append(p)
    rows = []
    for fmt, ps in by_format.items():
        ps.sort(key=lambda p: -p[4][4])
        for variant, (fmt, puid, sid, name, row) in enumerate(ps):
            if variant > MAX_VARIANT:
                skipped["more than 15 rows for one format"] += 1
                continue
            kind, offset, mask, tokens, fixed = row
            source = f"pronom:{puid} internal signature {sid} ({name})"
            rows.append((priority_for(fixed), fixed, fmt, variant,
                         f"{fmt}\t{variant}\t{priority_for(fixed)}\t{kind}\t"
                         f"{offset}\t0x{mask:X}\t{tokens}\t{source}"))
    rows.sort(key=lambda r: (-r[0], -r[1], r[2], r[3]))

    if args.skipped:
        for fmt, puid, sid, why in skipped_list:
            print(f"skip\t{fmt}\t{puid}\t{sid}\t{why}")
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
