#!/usr/bin/env bash
# Sorting in the lister: wall time and peak memory of zvwdir listing one
# folder of 200,000 generated files unsorted, sorted by size (/OS) and
# sorted by description (/O11). Whole records go to a swap file
# (sizeof(FileIdRecord) = 9,392 bytes each, about 1.9 GB here), so memory
# should stay near that of the unsorted listing. Speed is measured here,
# never asserted in tests.
#
#   bench/lister_sort_bench.sh [bin-folder] [files]   (defaults: build/bin, 200000)
#
# The tree and the swap files live in /tmp and are deleted at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$here/build/bin}" && pwd)
count=${2:-200000}
work=$(mktemp -d /tmp/varnix-sort-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VARNIX_REGISTRY="$work/registry.reg" LC_ALL=C TMPDIR="$work/swap"
unset ZVWDIR
mkdir -p "$TMPDIR"
[ -x "$bin/zvwdir" ] || { echo "ERROR: $bin/zvwdir is missing; build it first" >&2; exit 1; }

# Files of a few kinds (text, GIF, PNG, zip, empty) and many sizes, so that
# both keys have ties and differences to sort.
python3 - "$work/tree" "$count" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
random.seed(1)
heads = [b"", b"GIF89a\x01\x00\x01\x00\x00\x00\x00;", b"\x89PNG\r\n\x1a\n", b"PK\x05\x06" + bytes(18),
         b"plain text line\n"]
for i in range(count):
    head = heads[i % len(heads)]
    body = head + (b"x" * random.randrange(0, 300) if head else b"")
    with open(os.path.join(folder, "f%06d_%x.dat" % (i, random.getrandbits(24))), "wb") as f:
        f.write(body)
PY

# run NAME ARGS...: wall seconds and peak resident memory of one listing.
run() {
  local name=$1
  shift
  local start end rss
  start=$(date +%s%N)
  rss=$(python3 - "$bin/zvwdir" "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
)
  end=$(date +%s%N)
  awk -v n="$name" -v t="$(( (end - start) / 1000000 ))" -v m="$rss" \
    'BEGIN { printf "  %-28s %8.2f s   peak %7.1f MB\n", n, t / 1000, m / 1024 }'
  [ -z "$(ls -A "$TMPDIR")" ] || { echo "ERROR: a swap file was left in $TMPDIR" >&2; exit 1; }
}

echo "zvwdir over one folder of $count files (swap files in $TMPDIR):"
run "unsorted /B" /NR /B "$work/tree/"
run "by size /B /OS" /NR /B /OS "$work/tree/"
run "by description /B /O11" /NR /B /O11 "$work/tree/"
