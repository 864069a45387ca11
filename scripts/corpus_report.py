#!/usr/bin/env python3
"""Corpus report: what the engine says about every file of a folder, beside
what libmagic says.

Usage:
  scripts/corpus_report.py [FOLDER] [--build DIR] [--manifest]
                           [--refinements TSV] [--files OUT.tsv]
                           [--confusions N] [--unidentified N]

FOLDER (default ../shared/corpus beside the repository) is walked
recursively. Every regular file is identified by the lister of the build
folder (DIR/bin/zvwdir, default build/) in tab-separated bare form, and
checked with `file -b --mime-type` (libmagic, an independent opinion, not
ground truth). With --manifest the libmagic column of FOLDER/MANIFEST.tsv
is used instead of running `file` (the corpus was described by libmagic
5.44, the Debian 12 version).

A file counts as
  identified  when the engine's accuracy is 2 (medium) or 3 (high);
  agreeing    when libmagic's MIME type is one of the MIME types of the
              format we name, or the pair (our format, libmagic's type)
              is listed in the refinements table as a justified
              disagreement and we identified the file (accuracy 2 or 3: a
              guess from the extension alone does not stand against
              libmagic), or neither side knows the file (no format from
              us, application/octet-stream from libmagic).

The report prints totals, the formats whose files libmagic sees otherwise
(confusions), and the files we leave unidentified grouped by libmagic's
type. --files writes one row per file for closer study.
"""

import argparse
import collections
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ACCURACY = {"NONE": 0, "LOW": 1, "MEDIUM": 2, "HIGH": 3}
UNKNOWN_TO_LIBMAGIC = "application/octet-stream"


def fail(message):
    print(f"ERROR: {message}", file=sys.stderr)
    sys.exit(2)


def list_files(folder):
    files = []
    for top, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(top, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files.append(os.path.normpath(path))
    return files


def engine_answers(lister, folder):
    """path -> (format number, accuracy, [MIME types]) from the lister."""
    # Bare tab-separated listing of five columns: name, location, MIME
    # labels, accuracy, format number; metadata is not needed.
    columns = ["-V0", "-V1=2048", "-V5=2048", "-V14=197", "-V15=12", "-V20=6"]
    args = [lister, folder.rstrip("/") + "/", "-S", "-B", "-T", "-MD"] + columns
    p = subprocess.run(args, capture_output=True)
    if p.returncode not in (0, 1):
        fail(f"{lister} ended with status {p.returncode}: "
             + p.stderr.decode("utf-8", "replace").strip()[:300])
    answers = {}
    for raw in p.stdout.decode("utf-8", "surrogateescape").splitlines():
        fields = raw.split("\t")
        if len(fields) != 5:
            continue
        name, location, mimes, accuracy, number = fields
        path = os.path.normpath(os.path.join(location, name))
        try:
            answers[path] = (int(number), ACCURACY.get(accuracy.strip(), 0),
                             [m.strip() for m in mimes.split(";") if m.strip()])
        except ValueError:
            continue
    return answers


def libmagic_types(files, folder, use_manifest):
    if use_manifest:
        manifest = os.path.join(folder, "MANIFEST.tsv")
        if not os.path.isfile(manifest):
            fail(f"--manifest given but {manifest} does not exist")
        types = {}
        with open(manifest, encoding="utf-8") as f:
            header = f.readline().rstrip("\n").split("\t")
            at_path, at_mime = header.index("relpath"), header.index("file_mime")
            for line in f:
                fields = line.rstrip("\n").split("\t")
                types[os.path.normpath(os.path.join(folder, fields[at_path]))] = fields[at_mime]
        return types
    types = {}
    batch = 200
    for start in range(0, len(files), batch):
        chunk = files[start:start + batch]
        p = subprocess.run(["file", "-b", "--mime-type", "--"] + chunk,
                           capture_output=True, text=True)
        lines = p.stdout.splitlines()
        if p.returncode != 0 or len(lines) != len(chunk):
            fail("`file -b --mime-type` failed (is the Debian package file installed?)")
        types.update(zip(chunk, (line.strip() for line in lines)))
    return types


def read_refinements(path):
    """(format number, libmagic type) -> reason, from the refinements table."""
    pairs = {}
    if not path or not os.path.isfile(path):
        return pairs
    with open(path, encoding="utf-8") as f:
        header = None
        for number, line in enumerate(f, start=1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
                continue
            row = dict(zip(header, fields))
            try:
                pairs[(int(row["format"]), row["libmagic"])] = row.get("reason", "")
            except (KeyError, ValueError):
                fail(f"{path}:{number}: expected format, libmagic and reason columns")
    return pairs


def read_format_names(path):
    names = {}
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#"):
                    continue
                fields = line.rstrip("\n").split("\t")
                if len(fields) > 1 and fields[0].isdigit():
                    names[int(fields[0])] = fields[1]
    return names


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder", nargs="?", default=os.path.join(os.path.dirname(ROOT), "shared", "corpus"))
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--manifest", action="store_true")
    ap.add_argument("--refinements",
                    default=os.path.join(ROOT, "engine/knowledge/data/libmagic_refinements.tsv"))
    ap.add_argument("--files", metavar="OUT.tsv")
    ap.add_argument("--confusions", type=int, default=60, metavar="N")
    ap.add_argument("--unidentified", type=int, default=40, metavar="N")
    args = ap.parse_args()

    folder = os.path.abspath(args.folder)
    if not os.path.isdir(folder):
        fail(f"{folder} is not a folder")
    lister = os.path.join(args.build, "bin", "zvwdir")
    if not os.access(lister, os.X_OK):
        fail(f"{lister} not found: build the lister first (cmake --build {args.build} --target zvwdir)")

    files = list_files(folder)
    answers = engine_answers(lister, folder)
    magic = libmagic_types(files, folder, args.manifest)
    refinements = read_refinements(args.refinements)
    names = read_format_names(os.path.join(ROOT, "engine/knowledge/data/formats.tsv"))

    totals = collections.Counter()
    confusions = collections.defaultdict(collections.Counter)  # format -> libmagic type -> n
    examples = {}
    unidentified = collections.defaultdict(list)  # libmagic type -> paths
    rows = []
    for path in files:
        rel = os.path.relpath(path, folder)
        if rel in ("MANIFEST.tsv", "README.md"):
            continue
        number, accuracy, mimes = answers.get(path, (0, 0, []))
        theirs = magic.get(path, "")
        totals["files"] += 1
        identified = accuracy >= 2
        totals["identified"] += identified
        totals[f"accuracy {accuracy}"] += 1
        if theirs in mimes:
            verdict = "same"
        elif (number, theirs) in refinements and identified:
            verdict = "refined"
        elif number == 0 and theirs == UNKNOWN_TO_LIBMAGIC:
            verdict = "both unknown"
        else:
            verdict = "differs"
        totals[verdict] += 1
        if verdict == "differs" and number != 0:
            confusions[number][theirs] += 1
            examples.setdefault((number, theirs), rel)
        if not identified:
            unidentified[theirs].append(rel)
        rows.append((rel, number, accuracy, names.get(number, ""), ";".join(mimes), theirs, verdict))

    n = totals["files"] or 1
    agreeing = totals["same"] + totals["refined"] + totals["both unknown"]
    print(f"Corpus report over {folder}")
    print(f"  files                      {totals['files']}")
    print(f"  identified (accuracy >= 2) {totals['identified']}  ({100 * totals['identified'] / n:.1f}%)")
    for a in range(4):
        print(f"    accuracy {a}               {totals[f'accuracy {a}']}")
    print(f"  MIME agrees with libmagic  {agreeing}  ({100 * agreeing / n:.1f}%)")
    print(f"    same type                {totals['same']}")
    print(f"    listed refinement        {totals['refined']}")
    print(f"    neither knows the file   {totals['both unknown']}")
    print(f"  MIME differs               {totals['differs']}")
    both = sum(1 for r in rows if r[2] >= 2 and r[6] != "differs")
    print(f"  identified and agreeing    {both}  ({100 * both / n:.1f}%)")

    print("\nConfusions (our format: libmagic's type x files, an example):")
    ranked = sorted(confusions.items(), key=lambda kv: -sum(kv[1].values()))
    for number, types in ranked[:args.confusions]:
        for theirs, count in types.most_common():
            print(f"  {number:5d} {names.get(number, '')[:40]:40s} {theirs} x{count}  {examples[(number, theirs)]}")
    if len(ranked) > args.confusions:
        print(f"  ... and {len(ranked) - args.confusions} more formats")

    print("\nUnidentified or accuracy 1 (libmagic's type x files, examples):")
    ranked = sorted(unidentified.items(), key=lambda kv: -len(kv[1]))
    for theirs, paths in ranked[:args.unidentified]:
        print(f"  {theirs or '(none)'} x{len(paths)}  {' '.join(paths[:3])}")
    if len(ranked) > args.unidentified:
        print(f"  ... and {len(ranked) - args.unidentified} more types")

    if args.files:
        with open(args.files, "w", encoding="utf-8") as f:
            f.write("path\tformat\taccuracy\tname\tour_mime\tlibmagic\tverdict\n")
            for r in rows:
                f.write("\t".join(str(x) for x in r) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
