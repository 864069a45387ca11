#!/usr/bin/env python3
"""scripts/zvwdir_shard.py over the corpus with two local "hosts" of GNU
parallel (-S 2/:) merges into the listing of one zvwdir /S /JSON run.

    scale_out_test.py <zvwdir> <shard script> <corpus folder>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from zvwdir_run import expect, finish, run


def main():
    program, script, corpus = sys.argv[1:4]
    if shutil.which("parallel") is None:
        print("SKIPPED: GNU parallel is not installed (Debian: parallel)")
        return
    tree = corpus.rstrip("/")
    whole = run(program, ["/S", "/JSON", "/HC1", tree + "/"])
    with tempfile.TemporaryDirectory() as state:
        env = dict(os.environ, LC_ALL="C", TZ="UTC", HOME=state, VARNIX_REGISTRY=os.path.join(state, "registry.reg"),
                   XDG_DATA_HOME=os.path.join(state, "data"), PARALLEL_HOME=os.path.join(state, "parallel"))
        env.pop("ZVWDIR", None)
        merged = subprocess.run([sys.executable, script, "-S", "2/:", "--zvwdir", program, tree, "/NR", "/HC1"],
                                capture_output=True, env=env, stdin=subprocess.DEVNULL, check=False, timeout=300)
    expect(merged.returncode == whole.returncode, f"the shards end as one run does ({merged.stderr[-300:]!r})")

    def records(output):
        out = [json.loads(line) for line in output.split(b"\n")[:-1]]
        for r in out:
            # What differs from run to run: the time each file took, and the
            # last-access time, which other programs reading the corpus move.
            r.pop("scan_ms")
            r.pop("accessed")
        return out

    a, b = records(merged.stdout), records(whole.stdout)
    expect(len(a) == len(b) and len(a) > 100, f"as many records as one run ({len(a)} and {len(b)})")
    expect(a == b, "the merged shards are the records of one run, in its order")
    finish()


if __name__ == "__main__":
    main()
