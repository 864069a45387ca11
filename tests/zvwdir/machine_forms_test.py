#!/usr/bin/env python3
"""zvwdir /JSON and /DFXML: every line of JSON output parses and validates
against docs/zvwdir-jsonl.schema.json, the DFXML document validates with
xmllint against docs/dfxml/dfxml.xsd, names that would break a line or a
document come through escaped (and as base64 bytes when not UTF-8), and /WHY
explains a PNG named .txt.

    machine_forms_test.py <zvwdir> <docs folder> <corpus folder>
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:  # Debian: python3-jsonschema
    print("SKIPPED: python3-jsonschema is not installed")
    sys.exit(0)

from zvwdir_run import expect, finish, run

# Names a shell script or an examiner's tool would choke on.
HOSTILE_NAMES = [b"new\nline.txt", b'quote".txt', b"back\\slash.txt", b"ctrl\x01\x1b.txt",
                 b"latin1-\xe9t\xe9.txt", b"half-\xe2\x82.txt", b"<tag>&amp;.txt", b"\xef\xbb\xbfbom.txt"]


def json_lines(program, args, schema):
    result = run(program, ["/JSON", *args])
    expect(result.returncode == 0, f"/JSON {args} ends with code 0 (got {result.returncode}: {result.stderr[:300]!r})")
    records = []
    validator = jsonschema.Draft202012Validator(schema)
    for number, line in enumerate(result.stdout.split(b"\n")[:-1], 1):
        record = json.loads(line.decode("utf-8"))
        errors = list(validator.iter_errors(record))
        expect(not errors, f"line {number} of /JSON {args} fits the schema: {errors[:1]}")
        records.append(record)
    expect(result.stdout.endswith(b"\n") or not result.stdout, "the JSON output ends with a line end")
    return records


def main():
    program, docs, corpus = sys.argv[1:4]
    with open(os.path.join(docs, "zvwdir-jsonl.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)

    # Real files: the corpus tree, with digests, each line a valid record.
    records = json_lines(program, ["/S", "/HC1", "/HC6", "/WHY", corpus.rstrip("/") + "/"], schema)
    expect(len(records) > 100, f"the corpus gives many records ({len(records)})")
    # The explanation agrees with the answer: exactly one candidate stands
    # (accepted, verified or refined) and it is the format given; an
    # unidentified file has none. Refusals occur in real files.
    for r in records:
        standing = [c for c in r["candidates"] if c["verdict"] in ("accepted", "verified", "refined")]
        result = [c.get("refined_to", c["proposed"]) for c in standing]
        expect(result == ([r["format"]] if r["format"] else []), f"{r['path']}: candidates {r['candidates']} give {r['format']}")
    expect(any(c["verdict"] == "refused" for r in records for c in r["candidates"]), "some candidate is refused")
    expect(all(len(r["digests"]["sha1"]) == 40 and len(r["digests"]["sha256"]) == 64
               for r in records if "directory" not in r["attributes"]), "every file has the digests asked for")
    expect(any(r["stage"] == "header pattern" or r["stage"] == "pattern" for r in records), "stages are named")

    with tempfile.TemporaryDirectory() as tree:
        for name in HOSTILE_NAMES:
            with open(os.path.join(tree.encode(), name), "wb") as f:
                f.write(b"plain text\n")
        png = next((os.path.join(d, n) for d, _, ns in os.walk(corpus) for n in sorted(ns) if n.endswith(".png")), None)
        if png:
            shutil.copyfile(png, os.path.join(tree, "picture.txt"))

        # Hostile names: one record each, the name back byte for byte.
        records = json_lines(program, ["/WHY", tree + "/"], schema)
        by_bytes = {}
        for r in records:
            raw = base64.b64decode(r["path_base64"]) if "path_base64" in r else r["path"].encode("utf-8")
            by_bytes[os.path.basename(raw)] = r
        for name in HOSTILE_NAMES:
            expect(name in by_bytes, f"{name!r} comes back byte for byte")
            valid = True
            try:
                name.decode("utf-8")
            except UnicodeDecodeError:
                valid = False
            if name in by_bytes:
                expect(("path_base64" in by_bytes[name]) == (not valid), f"{name!r}: base64 exactly when not UTF-8")

        # A PNG named .txt: the header pattern's PNG verified, the extension's
        # proposal set aside.
        if png:
            r = by_bytes[b"picture.txt"]
            stages = [(c["stage"], c["verdict"]) for c in r["candidates"]]
            expect(r["description"].startswith("Portable Network Graphics"), f"picture.txt is a PNG ({r['description']})")
            expect(("header pattern", "verified") in stages, f"the header pattern's PNG is verified: {stages}")
            expect(stages and stages[-1] == ("extension", "set aside"), f"the extension's guess is set aside: {stages}")
            expect(r["stage"] == "header pattern", f"the header pattern identified it ({r['stage']})")
            columns = run(program, ["/WHY", os.path.join(tree, "picture.txt")]).stdout.decode("utf-8")
            expect("  why: header pattern (row " in columns and ": verified, HIGH" in columns,
                   "the column form shows the same explanation")

        # DFXML of the same tree, with every digest, validates against the schema.
        if shutil.which("xmllint"):
            result = run(program, ["/DFXML", "/WHY", "/HC1", "/HC5", "/HC6", "/HC8", "/HC32", "/HCC", tree + "/"])
            expect(result.returncode == 0, "/DFXML ends with code 0")
            with open(os.path.join(tree, "..", os.path.basename(tree) + ".xml"), "wb") as f:
                xml_path = f.name
                f.write(result.stdout)
            check = subprocess.run(["xmllint", "--noout", "--schema", os.path.join(docs, "dfxml", "dfxml.xsd"),
                                    xml_path], capture_output=True, check=False)
            os.unlink(xml_path)
            expect(check.returncode == 0, f"the DFXML document validates: {check.stderr.decode(errors='replace')[:500]}")
            expect(result.stdout.count(b"<fileobject>") == len(HOSTILE_NAMES) + (1 if png else 0),
                   "one fileobject per file")
        else:
            print("xmllint is missing: the DFXML document was not validated", file=sys.stderr)

    # A full disk for the output: an ERROR line and code 1, not silence.
    if os.path.exists("/dev/full"):
        with tempfile.TemporaryDirectory() as state, open("/dev/full", "wb") as full:
            env = dict(os.environ, LC_ALL="C", TZ="UTC", HOME=state, VARNIX_REGISTRY=os.path.join(state, "r.reg"))
            env.pop("ZVWDIR", None)
            for form in ("/JSON", "/DFXML"):
                ended = subprocess.run([program, "/NR", form, corpus.rstrip("/") + "/"], stdout=full,
                                       stderr=subprocess.PIPE, env=env, stdin=subprocess.DEVNULL, check=False)
                expect(ended.returncode == 1 and b"ERROR: " in ended.stderr, f"{form} to a full disk says so")

    # Nothing but records on standard output, also with a report asked for.
    with tempfile.TemporaryDirectory() as place:
        result = run(program, ["/JSON", "/RT:" + os.path.join(place, "report.txt"), corpus.rstrip("/") + "/"])
        expect(all(line.startswith(b"{") for line in result.stdout.split(b"\n")[:-1]),
               "only records on standard output with /RT")
        expect(os.path.exists(os.path.join(place, "report.txt")), "the report still goes to its file")
    finish()


if __name__ == "__main__":
    main()
