#!/usr/bin/env python3
"""zvwdir /WKn: the listing with worker processes is byte for byte the
listing of one worker (forms, sorting, filters, renaming messages), and a
worker that dies costs one row that says so, not the run.

    workers_test.py <zvwdir> <corpus folder>
"""
import json
import os
import shutil
import sys
import tempfile

from zvwdir_run import expect, finish, run


def steady(output):
    """The listing without the free space of the volume, which other
    programs change between two runs."""
    return b"\n".join(l for l in output.split(b"\n") if not l.endswith(b"bytes free"))


def without_scan_time(output):
    """JSON records without what differs from run to run: the time each
    file took, and the last-access time, which other programs reading the
    shared corpus move."""
    lines = []
    for line in output.split(b"\n")[:-1]:
        record = json.loads(line)
        record.pop("scan_ms")
        record.pop("accessed")
        lines.append(json.dumps(record, sort_keys=True))
    return lines


def main():
    program, corpus = sys.argv[1:3]
    tree = corpus.rstrip("/") + "/"
    # The same listing with 1, 2 and 3 workers; only timings may differ, and
    # the forms below show none (/V24 would).
    cases = [
        ["/S", "/B", "/HC1", "/V104=40"],
        ["/S", "/OS", "/FA=2H"],
        ["/S", "-C", "/O-N", "/I"],
    ]
    for number, args in enumerate(cases):
        one = run(program, args + ["/WK1", tree])
        expect(one.returncode == 0 and len(one.stdout) > 1000, f"{args} lists the corpus")
        for n in ("2", "3") if number == 0 else ("2",):
            more = run(program, args + ["/WK" + n, tree])
            expect(steady(more.stdout) == steady(one.stdout),
                   f"{args} with {n} workers lists the same bytes as one worker")
            expect(more.returncode == one.returncode, f"{args} with {n} workers ends with the same code")
    one = run(program, ["/S", "/JSON", "/HC5", "/WHY", tree])
    two = run(program, ["/S", "/JSON", "/HC5", "/WHY", "/WK2", tree])
    expect(without_scan_time(one.stdout) == without_scan_time(two.stdout),
           "/JSON /WHY with 2 workers gives the same records and candidates")

    with tempfile.TemporaryDirectory() as folder:
        pngs = [os.path.join(d, n) for d, _, ns in os.walk(corpus) for n in sorted(ns) if n.endswith(".png")][:3]
        for i, png in enumerate(pngs):
            shutil.copyfile(png, os.path.join(folder, f"shot{i}.dat"))
        for i in range(6):
            with open(os.path.join(folder, f"note{i}.txt"), "w") as f:
                f.write("a note\n" * (i + 1))
        # Renaming (shown, not done) reads the same with workers.
        one = run(program, ["/EF", "/DR", "/B", folder + "/"])
        two = run(program, ["/EF", "/DR", "/B", "/WK2", folder + "/"])
        expect(one.stdout == two.stdout and one.stderr == two.stderr, "/EF /DR: the same rows and messages")
        expect(b"Would rename" in one.stderr or not pngs, "the dry run has renames to show")

        # A worker that dies on one file: that row says so, the others are
        # listed, the run ends with code 1.
        died = run(program, ["/JSON", "/WK2", folder + "/"], extra_env={"ZVWDIR_TEST_WORKER_ABORT": "note2.txt"})
        records = {os.path.basename(json.loads(l)["path"]): json.loads(l) for l in died.stdout.split(b"\n")[:-1]}
        expect(died.returncode == 1, f"a lost worker makes the exit code 1 (got {died.returncode})")
        expect(len(records) == len(pngs) + 6, f"every file has its row ({len(records)})")
        lost = records.get("note2.txt", {})
        expect((lost.get("error") or "").startswith("not identified: the worker process ended"),
               f"the lost row says why: {lost.get('error')}")
        expect(records.get("note3.txt", {}).get("format", 0) != 0, "files after the lost one are identified")
        expect(b"ERROR: The file " in died.stderr, "standard error names the file")

        # Every worker dies: the lister identifies the rest itself.
        all_die = run(program, ["/B", "/WK2", folder + "/"], extra_env={"ZVWDIR_TEST_WORKER_ABORT": ".txt"})
        rows = all_die.stdout.count(b"\n")
        expect(all_die.returncode == 1 and rows == len(pngs) + 6,
               f"with every worker gone the run still lists every file ({rows})")
    finish()


if __name__ == "__main__":
    main()
