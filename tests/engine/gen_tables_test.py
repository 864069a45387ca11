#!/usr/bin/env python3
"""Runs the knowledge table generator on small malformed TSV files and
expects each to fail with "file:line: reason", and a well-formed one to
pass. Usage: gen_tables_test.py PATH/TO/gen_tables.py"""

import os
import subprocess
import sys
import tempfile

GEN = sys.argv[1]

FORMAT_HEADER = ("number\tname\textensions\tmime\tplatforms\tstorage\tcontent\t"
                 "added\tchanged\tparent\tparent_flag\textra\tbest\tsource")


def format_rows(count=4877, override=None):
    """A formats.tsv text with `count` plain rows; override maps a row
    number to its replacement line."""
    lines = ["# comment", FORMAT_HEADER]
    for n in range(count):
        line = f"{n}\tFormat {n}" + "\t" * 12
        if override and n in override:
            line = override[n]
        lines.append(line)
    return "\n".join(lines) + "\n"


def row(n, name="X", ext="", mime="", plat="", stor="", cont="", added="",
        changed="", parent="", pflag="", extra="", best="", source="s"):
    return "\t".join([str(n), name, ext, mime, plat, stor, cont, added, changed,
                      parent, pflag, extra, best, source])


# (description, formats text, expected line, expected words in the reason)
# The format rows start on line 3 (a comment, then the header).
CASES = [
    ("too few fields", format_rows(override={5: "5\tFive"}), 8, "2 fields"),
    ("header", format_rows().replace("mime", "mimes", 1), 2, "header"),
    ("number out of order", format_rows(override={7: row(8)}), 10, "expected 7"),
    ("missing rows", format_rows(count=100), 102, "expected 4877"),
    ("name too long", format_rows(override={3: row(3, name="N" * 63)}), 6, "longer than 62"),
    ("empty name", format_rows(override={3: row(3, name="")}), 6, "empty name"),
    ("lower-case extension", format_rows(override={4: row(4, ext="gif!")}), 7, "extension"),
    ("extension with dot", format_rows(override={4: row(4, ext=".GIF")}), 7, "extension"),
    ("nine extensions", format_rows(override={4: row(4, ext=";".join("ABCDEFGHI"))}), 7, "at most 8"),
    ("empty list item", format_rows(override={4: row(4, ext="GIF;;PNG")}), 7, "empty item"),
    ("MIME too long", format_rows(override={4: row(4, mime="a/" + "b" * 62)}), 7, "longer than 63"),
    ("MIME without slash", format_rows(override={4: row(4, mime="imagegif")}), 7, "malformed"),
    ("platform index 0", format_rows(override={4: row(4, plat="0")}), 7, "outside 1..17"),
    ("content index too big", format_rows(override={4: row(4, cont="33")}), 7, "outside 1..32"),
    ("storage index twice", format_rows(override={4: row(4, stor="3;3")}), 7, "twice"),
    ("bad version", format_rows(override={4: row(4, added="3.38")}), 7, "major.minor.build"),
    ("best accuracy 4", format_rows(override={4: row(4, best="4")}), 7, "outside 0..3"),
    ("parent out of range", format_rows(override={4: row(4, parent="4877")}), 7, "parent"),
    ("own parent", format_rows(override={4: row(4, parent="4")}), 7, "own parent"),
    ("facts without source", format_rows(override={4: row(4, ext="GIF", source="")}), 7, "source"),
    ("CR/LF", format_rows().replace("\n", "\r\n"), 1, "CR/LF"),
]


def run(formats_text, strings_path):
    with tempfile.TemporaryDirectory() as tmp:
        fpath = os.path.join(tmp, "formats.tsv")
        with open(fpath, "w", encoding="utf-8", newline="") as f:
            f.write(formats_text)
        out = os.path.join(tmp, "out.cpp")
        p = subprocess.run([sys.executable, GEN, "--output", out,
                            f"formats={fpath}", f"strings={strings_path}"],
                           capture_output=True, text=True)
        return p.returncode, p.stderr.replace(fpath, "formats.tsv"), os.path.exists(out)


PATTERN_HEADER = "format\tvariant\tpriority\tkind\toffset\tmask\tbytes\tsource"
GIF = "4\t0\t10\t0\t0\t0x3F\t47 49 46 38 39 61\ts"
GIF_SHORT = "4\t0\t10\t0\t0\t0x7\t47 49 46\ts"

# (description, pattern rows, expected line, expected words in the reason).
# Pattern rows start on line 2, after the header. The format table used with
# them names format 9 "[Deleted]...".
PATTERN_CASES = [
    ("deleted format", ["9\t0\t10\t0\t0\t0xF\t11 22 33 44\ts"], 2, "deleted"),
    ("mask 0", ["4\t0\t10\t0\t0\t0x0\t..\ts"], 2, "mask 0"),
    ("no source", ["4\t0\t10\t0\t0\t0x7\t47 49 46\t"], 2, "source is empty"),
    ("same row twice", [GIF, GIF], 3, "duplicates the pattern at line 2"),
    ("the same bytes under another variant",
     [GIF, GIF.replace("4\t0\t", "4\t3\t", 1)], 3, "duplicates"),
    ("shorter row of the format first", [GIF_SHORT, GIF], 3, "never decide"),
    ("a text inside a later text of the format",
     ["1803\t0\t2\t5\t4096\t0x7\t6A 6D 70\ts",
      "1803\t0\t2\t5\t4096\t0xF\t4A 4D 50 20\ts"], 3, "lies inside"),
    ("priority rises", ["4\t0\t9\t0\t0\t0x7\t47 49 46\ts", GIF], 3, "highest first"),
]

# Rows that must pass: the long signature before the short one, the same
# bytes for another format (its interpreter may refuse), the same text at
# another place, a floating-header twin of a header row.
PATTERN_GOOD = [GIF, GIF_SHORT,
                "5\t0\t10\t0\t0\t0x7\t47 49 46\ts",
                "4\t0\t10\t0\t6\t0x7\t47 49 46\ts",
                "4\t32\t4\t5\t512\t0x7\t47 49 46\ts"]


def run_patterns(rows, strings_path):
    with tempfile.TemporaryDirectory() as tmp:
        fpath = os.path.join(tmp, "formats.tsv")
        with open(fpath, "w", encoding="utf-8") as f:
            f.write(format_rows(override={9: row(9, name="[Deleted]Old Format")}))
        ppath = os.path.join(tmp, "patterns.tsv")
        with open(ppath, "w", encoding="utf-8") as f:
            f.write("\n".join([PATTERN_HEADER] + rows) + "\n")
        out = os.path.join(tmp, "out.cpp")
        p = subprocess.run([sys.executable, GEN, "--output", out, f"formats={fpath}",
                            f"strings={strings_path}", f"patterns={ppath}"],
                           capture_output=True, text=True)
        return p.returncode, p.stderr.replace(ppath, "patterns.tsv"), os.path.exists(out)


def check_patterns(strings):
    failures = 0
    rc, err, written = run_patterns(PATTERN_GOOD, strings)
    if rc != 0 or not written:
        print(f"FAIL well-formed pattern rows: rc {rc}\n{err}")
        failures += 1
    for what, rows, line, words in PATTERN_CASES:
        rc, err, written = run_patterns(rows, strings)
        first = err.splitlines()[0] if err else ""
        if rc != 1 or written or not first.startswith(f"patterns.tsv:{line}: ") or words not in first:
            print(f"FAIL patterns, {what}: rc {rc}, output written {written}, stderr: {err.strip()[:300]}")
            failures += 1
    return failures


def check_shipped_data():
    """The project's own tables, all together, pass every check."""
    data = os.path.join(os.path.dirname(os.path.dirname(GEN)), "data")
    tables = [f"{kind}={os.path.join(data, name)}" for kind, name in (
        ("formats", "formats.tsv"), ("strings", "strings.tsv"),
        ("patterns", "patterns.tsv"), ("envelopes", "envelopes.tsv"),
        ("refinements", "libmagic_refinements.tsv"), ("sources", "format_sources.tsv"))]
    with tempfile.TemporaryDirectory() as tmp:
        p = subprocess.run([sys.executable, GEN, "--output", os.path.join(tmp, "out.cpp")] + tables,
                           capture_output=True, text=True)
    if p.returncode != 0:
        print(f"FAIL the shipped tables: rc {p.returncode}\n{p.stderr.strip()[:2000]}")
        return 1
    return 0


def main():
    strings = os.path.join(os.path.dirname(os.path.dirname(GEN)), "data", "strings.tsv")
    failures = 0
    rc, err, written = run(format_rows(), strings)
    if rc != 0 or not written:
        print(f"FAIL well-formed table: rc {rc}\n{err}")
        failures += 1
    for what, text, line, words in CASES:
        rc, err, written = run(text, strings)
        first = err.splitlines()[0] if err else ""
        if rc != 1 or written or not first.startswith(f"formats.tsv:{line}: ") or words not in first:
            print(f"FAIL {what}: rc {rc}, output written {written}, stderr: {err.strip()[:300]}")
            failures += 1
    # a malformed strings table is reported the same way
    with tempfile.TemporaryDirectory() as tmp:
        bad = os.path.join(tmp, "strings.tsv")
        with open(bad, "w", encoding="utf-8") as f:
            f.write("table\tindex\ttext\ncontent\t0\tN/A\nnumber_hint\t1\t<n%100>\n")
        rc, err, _ = run(format_rows(), bad)
        if rc != 1 or f"{bad}:3: " not in err or "doubled" not in err:
            print(f"FAIL single percent sign in a hint: rc {rc}, stderr: {err.strip()[:300]}")
            failures += 1
    failures += check_patterns(strings)
    failures += check_shipped_data()
    if not failures:
        print("generator checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
