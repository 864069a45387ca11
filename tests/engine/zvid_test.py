#!/usr/bin/env python3
"""The small engine client zvid, run as a user runs it.

Usage: zvid_test.py ZVID CORPUS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(args, cwd=None):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", cwd=cwd, timeout=120)


def main(zvid, corpus):
    png = os.path.join(corpus, "debian/abiword/abiword.png")
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.bin")
        open(empty, "wb").close()
        os.mkfifo(os.path.join(tmp, "pipe"))
        missing = os.path.join(tmp, "missing.bin")

        # Every answer on stdout, exit 0; a folder is listed entry by entry,
        # a FIFO is listed and never read.
        args = [zvid, tmp] + ([png] if os.path.exists(png) else [])
        r = run(args)
        check(r.returncode == 0, "answers: exit %d, stderr %r" % (r.returncode, r.stderr))
        check("Empty File" in r.stdout, "empty file: %r" % r.stdout)
        check("Not a regular file (not read)" in r.stdout, "FIFO: %r" % r.stdout)
        if os.path.exists(png):
            check("Portable Network Graphics" in r.stdout, "PNG: %r" % r.stdout)

        # A path that names nothing: the other answers still come, the error
        # goes to stderr and the exit status says so.
        r = run([zvid, missing, empty])
        check(r.returncode == 1, "missing path: exit %d" % r.returncode)
        check(r.stderr.startswith("ERROR: ") and missing in r.stderr and "not found" in r.stderr,
              "missing path: stderr %r" % r.stderr)
        check("Empty File" in r.stdout, "missing path: stdout %r" % r.stdout)

        # Without the engine beside it or on the system's search path the
        # client refuses with a message naming the library.
        alone = os.path.join(tmp, "alone")
        os.mkdir(alone)
        shutil.copy(zvid, alone)
        r = run([os.path.join(alone, os.path.basename(zvid)), empty])
        check(r.returncode == 1, "no engine: exit %d" % r.returncode)
        check(r.stderr.startswith("ERROR: ") and os.path.join(alone, "libzvengine.so") in r.stderr,
              "no engine: stderr %r" % r.stderr)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
