#!/usr/bin/env python3
"""zvwdir /S -C over a folder tree gives comma separated values that Python's
csv module reads back: one title row, then one row per entry of the tree,
every row with the title row's number of columns.

    csv_roundtrip.py <zvwdir> <folder>
"""
import csv
import io
import os
import subprocess
import sys
import tempfile


def entries_below(folder):
    """Every entry of folder and of its subfolders (links to folders are
    listed, not entered)."""
    count = 0
    for _, dirs, files in os.walk(folder, followlinks=False):
        count += len(dirs) + len(files)
    return count


def check(program, folder, extra):
    with tempfile.TemporaryDirectory() as state:
        env = dict(os.environ, LC_ALL="C", TZ="UTC", VARNIX_REGISTRY=os.path.join(state, "registry.reg"))
        env.pop("ZVWDIR", None)
        run = subprocess.run([program, "/S", "-C", *extra, folder.rstrip("/") + "/"], capture_output=True,
                             env=env, stdin=subprocess.DEVNULL, check=False)
    if run.returncode != 0:
        sys.exit(f"ERROR: zvwdir ended with code {run.returncode}: {run.stderr.decode(errors='replace')}")
    text = run.stdout.decode("utf-8")  # the output is always valid UTF-8
    rows = list(csv.reader(io.StringIO(text, newline="")))
    if not rows:
        sys.exit("ERROR: no output")
    width = len(rows[0])
    bad = [r for r in rows if len(r) != width]
    if bad:
        sys.exit(f"ERROR: {len(bad)} rows without {width} columns, first: {bad[0]!r}")
    expected = entries_below(folder)
    if len(rows) - 1 != expected:
        sys.exit(f"ERROR: {len(rows) - 1} entries listed, {expected} in the tree")
    print(f"{extra or 'default columns'}: {len(rows) - 1} rows of {width} columns: {rows[0]}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, folder = sys.argv[1:]
    if not os.path.isdir(folder):
        print(f"no folder {folder}: nothing to check")
        return
    check(program, folder, [])
    # Wide columns with texts from inside the files: quotes, commas and line
    # ends in them must not break the rows.
    check(program, folder, ["/VD", "/V16=255", "/V21=64", "/V5=255", "/V13=135", "/V14=197", "/V6=15"])


if __name__ == "__main__":
    main()
