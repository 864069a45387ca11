#!/usr/bin/env python3
"""Pattern rows from libmagic's Magdir rules.

Usage:
  scripts/magic_rows.py [--magdir DIR] [--write] [--skipped] [--exclude FILE]

For every (format, Magdir file) row of engine/knowledge/data/format_sources.tsv
whose format has no row in patterns.tsv yet, the named Magdir file is read
and its top-level rules (level 0) are looked up whose message is the one the
mapping's note quotes ("libmagic's message 'X'"), compared without regard to
case and spacing. Where the top-level message alone is empty or only the
start of the quoted one, a level-1 continuation whose message completes it
is taken with it.

A rule becomes a row only when its test lies at a fixed offset from the
start of the file (or, for a negative offset, a fixed distance before the
end) and says exactly which bytes are there:
  string    exact bytes (escapes honoured), no operator other than '=',
            no flags other than b, t and T (which change only how the
            file is classified or printed, not the comparison);
  byte, short, long, quad in their big-endian (be), little-endian (le)
            and native forms (native is read as little-endian: the
            machines this runs on are), signed or unsigned, with '=' or no
            operator and an optional '&mask' whose bytes are each 00 or
            FF (a cleared mask byte becomes a cleared row mask bit).
Indirect and relative offsets, regex, search, relational and bit
operators, 'x', and every other type are left out, except an unsigned
'<' test below a bound of at most 4, which gives one row per value it
allows (a row of them whose last fixed byte is 00 is left out: the engine
compares the byte just past the end of a file as a zero), and these
texts:
  search/1  the string at its offset;
  search/N  at offset 0 (flags b, t, T): the text within the first N bytes
            (kind 4), read narrowly (the whole text inside them);
  string/c  at offset 0 with no upper-case letter in the test: the text in
            any case within the first length bytes (kind 5);
a search text with a space or a zero byte is left out (the engine's search
reads a zero byte of the file as a space), and so is one with
continuations on its path. A rule with fewer than
4 fixed bytes is taken only when a level-1 continuation of the same
reference point, with a fixed offset and an exact value, can be folded into
the same row (both lines are cited); the row then says more than the
top-level rule alone, never less. Only offsets and bytes carry over; the
source column quotes the rule's message and cites the file and line(s).

Rows get a low-to-middle priority from their number of fixed bytes (12 and
more: 4, 8 to 11: 3, 4 to 7: 2) and go after the rows already there at that
priority, so that current identifications keep precedence; longer rows come
first among the new ones. Nothing is re-sorted.

Without --write the proposals are printed as table rows; --write inserts
them into patterns.tsv (re-reading it first). --exclude names a file of
lines "FILE LINE" (one rule) or "format N" to leave out (reviewed as too
generic). --skipped lists what was left out and why.
"""

import os
import re

from pattern_rows import (MAX_ALTERNATIVES, MIN_FIXED, REFERENCE, TOO_MANY,
                          Inexact, Skips, arguments, drop_shared, finish,
                          int_literal, load_exclusions, load_patterns,
                          masked_alternatives, merge_alternatives, row_from,
                          search_row, source_rows, table_rows, unescape)

DEFAULT_MAGDIR = os.path.join(REFERENCE, "libmagic", "Magdir")

NUMERIC = {"byte": (1, "le"), "short": (2, "le"), "beshort": (2, "be"),
           "leshort": (2, "le"), "long": (4, "le"), "belong": (4, "be"),
           "lelong": (4, "le"), "quad": (8, "le"), "bequad": (8, "be"),
           "lequad": (8, "le")}
STRING_FLAGS_OK = set("btT")


# --- reading Magdir -------------------------------------------------------

class Rule:
    def __init__(self, line_no, level, offset, type_, test, message):
        self.line_no = line_no
        self.level = level
        self.offset = offset
        self.type = type_
        self.test = test
        self.message = message
        self.children = []


def take_token(text, pos):
    """The next whitespace-delimited token from pos, with backslash escapes
    kept as written (a backslash protects the character after it)."""
    while pos < len(text) and text[pos] in " \t":
        pos += 1
    start = pos
    while pos < len(text) and text[pos] not in " \t":
        if text[pos] == "\\" and pos + 1 < len(text):
            pos += 2
        else:
            pos += 1
    return text[start:pos], pos


def parse_magdir(path):
    """Top-level rules of a Magdir file, each with its continuations."""
    tops = []
    stack = []
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line_no, line in enumerate(f, 1):
            line = line.rstrip("\n").rstrip("\r")
            if not line.strip() or line.lstrip().startswith("#") \
                    or line.startswith("!:"):
                continue
            level = len(line) - len(line.lstrip(">"))
            rest = line[level:]
            offset, pos = take_token(rest, 0)
            type_, pos = take_token(rest, pos)
            test, pos = take_token(rest, pos)
            message = rest[pos:].strip(" \t")
            rule = Rule(line_no, level, offset, type_, test, message)
            if level == 0:
                tops.append(rule)
                stack = [rule]
            else:
                del stack[level:]
                if len(stack) == level:
                    stack[-1].children.append(rule)
                    stack.append(rule)
    return tops


def parse_number(text):
    """A number as a rule writes it: signed, with C suffixes."""
    m = re.fullmatch(r"([+-]?)(0[xX][0-9A-Fa-f]+|0[0-7]*|[1-9][0-9]*)[lLuU]*",
                     text)
    if not m:
        raise Inexact(f"a value that is not a plain number ({text})")
    value = int_literal(m.group(2))
    return -value if m.group(1) == "-" else value


def parse_offset(text):
    """(reference, offset): reference 0 counts from the start, 1 from the
    end (offset = distance of the test's first byte from the end)."""
    if not text or text[0] in "(&":
        raise Inexact("an indirect or relative offset")
    value = parse_number(text)
    if text.startswith("-"):
        return 1, -value
    return 0, value


def numeric_layout(type_):
    """(width, order, mask) of a numeric type such as 'ubelong&0xFF00'."""
    base, _, mask_text = type_.partition("&")
    if re.search(r"[-+*/%|^~]", base):
        raise Inexact(f"arithmetic on the value ({type_})")
    if base.startswith("u"):
        base = base[1:]
    if base not in NUMERIC:
        raise Inexact(f"type {base}")
    width, order = NUMERIC[base]
    full = (1 << (8 * width)) - 1
    mask = parse_number(mask_text) & full if mask_text else full
    return width, order, mask


def place(ref, offset, data):
    """{place: byte} of bytes data at a rule's offset: places count from
    the start (reference 0) or are distances from the end (reference 1,
    the last byte of the file at distance 1)."""
    if ref == 0:
        return {offset + k: b for k, b in enumerate(data)}
    return {offset - k: b for k, b in enumerate(data)}


class Test:
    """A rule's test: exact alternatives of placed bytes (each a dict; more
    than one when a mask clears a few bits inside a byte), or a condition
    to check once the row's bytes are known, or no condition at all."""

    def __init__(self, ref, alternatives=None, check=None, search=None,
                 enumerated=False):
        self.ref = ref
        self.enumerated = enumerated       # alternatives of a '<' test
        self.alternatives = alternatives   # [ {place: byte} ] or None
        self.check = check                 # (places, predicate) or None
        self.search = search               # (text, window, any case) or None


def text_test(test):
    """The bytes of a string or search test ('=' allowed, no other
    operator)."""
    if test[:1] in "<>!&^~":
        raise Inexact("a relational or negated string test")
    if test.startswith("="):
        test = test[1:]
    data = unescape(test, "a string test")
    if not data:
        raise Inexact("an empty string")
    return data


def parse_search(rule):
    """A search test: 'search/N' (flags b, t, T) at offset 0 finds its text
    starting anywhere in the first N places, so it is a text within the
    first N bytes (read that narrowly, the text lies wholly inside them);
    at any offset, N = 1 is the string at that offset."""
    if rule.type.startswith("regex"):
        raise Inexact("a search or regex")
    parts = rule.type.split("/")[1:]
    numbers = [x for x in parts if x.isdigit()]
    flags = "".join(x for x in parts if not x.isdigit())
    if len(numbers) != 1 or not set(flags) <= STRING_FLAGS_OK:
        raise Inexact("a search or regex")
    ref, offset = parse_offset(rule.offset)
    if rule.test == "x":
        raise Inexact("a search or regex")
    data = text_test(rule.test)
    if int(numbers[0]) == 1:
        return Test(ref, [place(ref, offset, data)])
    if ref != 0 or offset != 0:
        raise Inexact("a search away from the start")
    return Test(ref, search=(data, int(numbers[0]), False))


def parse_test(rule):
    type_ = rule.type
    test = rule.test
    if re.match(r"u?(search|regex)", type_):
        return parse_search(rule)
    ref, offset = parse_offset(rule.offset)
    if type_.startswith("string"):
        flags = type_[len("string"):]
        if flags.startswith("/") and "c" in flags and test != "x" and \
                set(flags[1:]) <= STRING_FLAGS_OK | {"c"}:
            # /c: a lower-case letter of the test matches either case, an
            # upper-case one only itself. A test with no upper-case letter
            # at offset 0 is therefore its text in any case within the
            # first length bytes.
            data = text_test(test)
            if ref != 0 or offset != 0 or re.search(rb"[A-Z]", data):
                raise Inexact(f"string flags {flags}")
            return Test(ref, search=(data, len(data), True))
        if flags and (not flags.startswith("/")
                      or not set(flags[1:]) <= STRING_FLAGS_OK):
            raise Inexact(f"string flags {flags}")
        if test == "x":
            return Test(ref)
        return Test(ref, [place(ref, offset, text_test(test))])
    width, order, mask = numeric_layout(type_)
    full = (1 << (8 * width)) - 1
    if test == "x":
        return Test(ref)
    op = "="
    if test[:1] in "=<>!&^~":
        op, test = test[0], test[1:]
        if test.startswith("="):
            raise Inexact("a relational test with '='")
    value = parse_number(test) & full
    endian = "big" if order == "be" else "little"
    places = sorted(place(ref, offset, bytes(width)))
    if ref == 1:
        places.reverse()

    def read(cells):
        raw = bytes(cells[k] for k in places)
        return int.from_bytes(raw, endian) & mask
    if op == "<" and rule.type.startswith("u") and mask == full and \
            0 < value <= MAX_ALTERNATIVES:
        # An unsigned value below a small bound: one alternative per value
        # it may take, which together say exactly what the test says.
        return Test(ref, [dict(zip(places, v.to_bytes(width, endian)))
                          for v in range(value)], enumerated=True)
    if op != "=":
        signed = not rule.type.startswith("u")
        top = 1 << (8 * width - 1)

        def as_signed(v):
            return v - (1 << (8 * width)) if signed and v & top else v

        def holds(cells):
            v = read(cells)
            if op == "!":
                return v != value & mask
            if op == "&":
                return v & value == value
            if op == "^":
                return v & value == 0
            if op == "<":
                return as_signed(v) < as_signed(value)
            if op == ">":
                return as_signed(v) > as_signed(value)
            raise Inexact(f"operator {op}")
        return Test(ref, check=(places, holds))
    if value & ~mask & full:
        raise Inexact("a value with bits outside its mask")
    # masked_alternatives places byte k at k; here it lies at places[k] (a
    # distance from the end for a negative offset).
    alternatives = masked_alternatives(0, value.to_bytes(width, endian),
                                       mask.to_bytes(width, endian))
    return Test(ref, [{places[k]: b for k, b in a.items()}
                      for a in alternatives])


# --- matching messages ----------------------------------------------------

def norm(text):
    text = text.replace("\\b", "")
    text = re.sub(r"\s+", " ", text).strip().lower()
    return text.rstrip(" ,:;").lstrip(" ,:;")


def joined(first, second):
    """The message libmagic prints for a rule and one continuation."""
    if second.startswith("\\b"):
        return first + second[2:]
    if not first:
        return second
    return first + " " + second


def matches(top, wanted):
    """[(path, message)]: paths from the top-level rule down to the first
    rule on them whose message is the one wanted, either as printed along
    the path or as the rule's own (the rules above it name the container
    it lives in)."""
    found = []

    def walk(path, text):
        rule = path[-1]
        if rule.message:
            if norm(text) == wanted or norm(rule.message) == wanted:
                found.append((path, text))
                return
        for child in rule.children:
            walk(path + [child], joined(text, child.message)
                 if child.message else text)
    walk([top], top.message)
    return found


NOTE_MESSAGE = re.compile(r"libmagic's message '(.*?)' \(Magdir"
                          r"|libmagic's message: (.*?)(?:, [a-z]+/[^ ,]+)?$")


def combine(path):
    """[{place: byte}] for the tests along a path (one dict per choice
    among masked alternatives), the reference point, and the reason when
    they cannot be placed exactly."""
    tests = []
    for rule in path:
        try:
            tests.append(parse_test(rule))
        except Inexact as e:
            where = "" if rule is path[0] else "continuation: "
            return None, None, where + str(e)
        if tests[-1].search is not None:
            where = "" if rule is path[0] else "continuation: "
            return None, None, where + "a search or regex"
    if tests[0].alternatives is None:
        return None, None, "the top-level test fixes no bytes"
    ref = tests[0].ref
    merged = [{}]
    for t in tests:
        if t.alternatives is None:
            continue
        if t.ref != ref:
            return None, None, "continuation counted from the other end"
        merged = merge_alternatives(merged, t.alternatives)
        if not merged:
            return None, None, "continuation contradicts the rule"
        if len(merged) > MAX_ALTERNATIVES:
            return None, None, "a mask with partial bytes"
    kept = []
    for m in merged:
        ok = True
        for t in tests:
            if t.check is None:
                continue
            places, holds = t.check
            if t.ref != ref or any(k not in m for k in places):
                return None, None, ("a relational test on bytes the row "
                                    "does not fix")
            if not holds(m):
                ok = False
        if ok:
            kept.append(m)
    if not kept:
        return None, None, "a relational test the bytes contradict"
    return kept, ref, ""


def propose(path, may_fold):
    """(rows, reason). rows: [(row, fixed, lines)] for the rules of a path
    (alternatives of a partial mask give one row each)."""
    try:
        first = parse_test(path[0])
    except Inexact:
        first = None
    if first is not None and first.search is not None:
        # A searched text is a row of its own: the bytes of continuations
        # could not be placed beside it.
        if len(path) > 1:
            return [], "a search with continuations on its path"
        try:
            row = search_row(*first.search)
        except Inexact as e:
            return [], str(e)
        return [(row, len(first.search[0]), [path[0].line_no])], ""
    parts, ref, why = combine(path)
    if parts is None:
        return [], why
    lines = [r.line_no for r in path]
    enumerated = any(t.enumerated for t in map(parse_test, path))
    out = []
    for part in parts:
        row = row_from(part, ref != 0)
        if row is None:
            return [], "bytes spread over more than one row"
        if enumerated and ref == 0 and part[max(part)] == 0:
            # The engine compares the byte just past the end of a file as
            # a zero: such a row would also take a file one byte short.
            continue
        if len(part) >= MIN_FIXED:
            out.append((row, len(part), lines))
    if out:
        return out, ""
    if not may_fold:
        return [], f"fewer than {MIN_FIXED} fixed bytes"
    # Fold a level-1 continuation: one row per continuation whose bytes
    # can be placed exactly in the same row.
    for child in path[-1].children:
        cparts, _, _ = combine(path + [child])
        for part in cparts or []:
            row = row_from(part, ref != 0)
            if row is not None and len(part) >= MIN_FIXED:
                out.append((row, len(part), lines + [child.line_no]))
    if not out:
        return [], f"fewer than {MIN_FIXED} fixed bytes and no continuation " \
                   "to fold"
    return out, ""


def main():
    args = arguments(__doc__, "--magdir", DEFAULT_MAGDIR, "rules",
                     "'FILE LINE' or 'format N'")

    excluded = load_exclusions(args.exclude)
    with_rows, existing = load_patterns()

    parsed = {}
    proposals = []   # (format, magfile, lines, message, row, fixed)
    skip = Skips()

    for f in source_rows("magic"):
        fmt, magfile, note = int(f[0]), f[2], f[3]
        if fmt in with_rows:
            continue
        if ("format", str(fmt)) in excluded:
            skip(fmt, magfile, "reviewed as generic")
            continue
        m = NOTE_MESSAGE.search(note)
        if not m:
            skip(fmt, magfile, "the note quotes no message")
            continue
        wanted = norm(m.group(1) or m.group(2))
        path = os.path.join(args.magdir, magfile)
        if not os.path.isfile(path):
            skip(fmt, magfile, "no such Magdir file")
            continue
        if magfile not in parsed:
            parsed[magfile] = parse_magdir(path)
        found = [hit for rule in parsed[magfile]
                 for hit in matches(rule, wanted)]
        if not found:
            skip(fmt, magfile, "no rule prints the message")
            continue
        seen = set()
        for rules, message in found:
            where = f"{magfile} {rules[0].line_no}"
            rows, why = propose(rules, len(rules) == 1)
            if not rows:
                skip(fmt, where, why)
                continue
            if (magfile, str(rules[0].line_no)) in excluded:
                skip(fmt, where, "reviewed as generic")
                continue
            for row, fixed, lines in rows:
                if row in seen:
                    continue
                seen.add(row)
                proposals.append((fmt, magfile, lines, message, row, fixed))

    kept = drop_shared(proposals, lambda p: (p[0], p[4]), existing,
                       lambda p, why: skip(p[0], f"{p[1]} {p[2][0]}", why))

    def make(p):
        fmt, magfile, lines, message, row, fixed = p
        cited = (f"line {lines[0]}" if len(lines) == 1 else
                 "lines " + ", ".join(map(str, lines[:-1])) +
                 f" and {lines[-1]}")
        text = re.sub(r"\s+", " ", message.replace("\\b", ""))
        text = text.strip(" ,:;")
        return fixed, row, f"magic:{magfile} {cited} ({text})"
    rows, formats = table_rows(kept, lambda p: p[0],
                               lambda p: (-p[5], p[2]), make,
                               lambda p: skip(p[0], p[1], TOO_MANY))

    finish(rows, formats, skip, args)


if __name__ == "__main__":
    main()
