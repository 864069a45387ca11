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
    if not failures:
        print("generator checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
