#!/usr/bin/env python3
"""Lists a tree with zvwdir /JSON on several machines at once and merges the
shards into the one listing that a single zvwdir /S /JSON would write.

    zvwdir_shard.py [-S LOGINS] [--zvwdir PATH] [-o OUT] TREE [zvwdir options]

The tree is cut at its first level: the tree's own entries are one shard
(listed here), each folder right below it is a shard of its own (listed with
/S by GNU parallel, on the hosts of -S, the same --sshlogin list that
parallel takes: "2/:" is two jobs on this machine, "8/node1,8/node2" eight on
each of two hosts). Every host must see the tree and zvwdir under the same
paths (a shared file system). Shards come back in walk order (parallel -k),
so the merged listing is their concatenation. Options after the tree (for
example /HC6 /XA) are passed to every zvwdir. The exit code is 1 when any
shard failed or listed an error; their standard error is passed on.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def walk_order(name):
    """zvwdir's order of names: ASCII letters folded to upper case, then
    the bytes, shorter first."""
    folded = bytes(c - 32 if 97 <= c <= 122 else c for c in name)
    return (folded, len(name), name)


def subfolders(tree):
    """The folders right below tree that zvwdir /S enters (links to folders
    are listed, not entered), in its order."""
    names = []
    with os.scandir(os.fsencode(tree)) as entries:
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                names.append(entry.name)
    return [os.path.join(os.fsencode(tree), n) for n in sorted(names, key=walk_order)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-S", "--sshlogin", default=":", help="hosts for GNU parallel (default: this machine)")
    parser.add_argument("--zvwdir", default=shutil.which("zvwdir") or "zvwdir", help="the zvwdir program")
    parser.add_argument("-o", "--output", help="the merged listing (default: standard output)")
    parser.add_argument("tree")
    parser.add_argument("options", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if shutil.which("parallel") is None:
        sys.exit("ERROR: GNU parallel is not installed (Debian: parallel)")
    tree = os.path.abspath(args.tree)
    if not os.path.isdir(tree):
        sys.exit(f"ERROR: {args.tree} is not a folder")
    zvwdir = os.path.abspath(args.zvwdir) if os.sep in args.zvwdir else args.zvwdir
    out = open(args.output, "wb") if args.output else sys.stdout.buffer
    failed = False
    # The tree's own entries, here.
    first = subprocess.run([zvwdir, "/JSON", *args.options, tree.rstrip("/") + "/"], stdout=out, check=False)
    failed |= first.returncode != 0
    out.flush()
    folders = subfolders(tree)
    if folders:
        with tempfile.NamedTemporaryFile(prefix="zvwdir-shards-") as listing:
            listing.write(b"".join(f + b"/\0" for f in folders))
            listing.flush()
            command = ["parallel", "--will-cite", "-0", "-k", "--halt", "never", "-S", args.sshlogin,
                       "-a", listing.name, zvwdir, "/JSON", "/S", *args.options]
            shards = subprocess.run(command, stdout=out, check=False)
            failed |= shards.returncode != 0
    if out is not sys.stdout.buffer:
        out.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
