#!/usr/bin/env bash
# Whole-program timing of the lister zvwdir against the engine alone (zvid,
# one identification per file, no listing) and against `file -b`, over the
# same files: a copy of the corpus and /usr/share. Then the lister's peak
# memory over generated trees of 2,000 and 200,000 small files, which should
# be the same. Speed is measured here, never asserted in tests.
#
#   bench/lister_bench.sh [bin-folder]      (default: build/bin, a release build)
#
# Uses hyperfine when installed (apt-get install hyperfine), else a loop of
# runs timed with date. Everything made in /tmp is deleted at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$here/build/bin}" && pwd)
corpus=$(cd "$here/../shared/corpus" && pwd)
work=$(mktemp -d /tmp/varnix-lister-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VARNIX_REGISTRY="$work/registry.reg" LC_ALL=C
unset ZVWDIR
runs=${RUNS:-5}

for tool in "$bin/zvwdir" "$bin/zvid"; do
  [ -x "$tool" ] || { echo "ERROR: $tool is missing; build it first" >&2; exit 1; }
done

# time_cmd NAME COMMAND: the mean wall time of COMMAND over $runs runs.
time_cmd() {
  local name=$1 cmd=$2
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" --style none --export-json "$work/t.json" "$cmd" >/dev/null 2>&1
    python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("  %-34s %8.3f s  +- %.3f" % (sys.argv[2], r["mean"], r["stddev"]))' \
      "$work/t.json" "$name"
  else
    bash -c "$cmd" >/dev/null 2>&1 || true
    local start end
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do bash -c "$cmd" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    awk -v n="$name" -v t="$(( (end - start) / runs ))" 'BEGIN { printf "  %-34s %8.3f s\n", n, t / 1e9 }'
  fi
}

compare() {
  local label=$1 tree=$2
  find "$tree" -xdev -type f -print0 >"$work/files"
  local count
  count=$(tr -cd '\0' <"$work/files" | wc -c)
  echo "$label: $count files"
  time_cmd "zvwdir /S /B (list + identify)" "'$bin/zvwdir' /NR /S /B '$tree/' >/dev/null"
  time_cmd "zvwdir /S (heading, columns)" "'$bin/zvwdir' /NR /S '$tree/' >/dev/null"
  time_cmd "zvid (engine alone)" "xargs -0 '$bin/zvid' <'$work/files' >/dev/null"
  time_cmd "file -b" "xargs -0 file -b <'$work/files' >/dev/null"
}

cp -r "$corpus" "$work/corpus"
compare "corpus copy" "$work/corpus"
rm -rf "$work/corpus"
compare "/usr/share" "/usr/share"

# make_tree DIR FILES: FILES small files, 100 to a folder.
make_tree() {
  python3 - "$1" "$2" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    folder = os.path.join(root, f"d{i // 100:05d}")
    if i % 100 == 0:
        os.makedirs(folder)
    with open(os.path.join(folder, f"f{i:06d}.txt"), "w") as f:
        f.write(f"line {i} of a small text file\n")
PY
}

echo "peak memory (maximum resident set size):"
for files in 2000 200000; do
  make_tree "$work/tree$files" "$files"
  /usr/bin/time -v "$bin/zvwdir" /NR /S "$work/tree$files/" >/dev/null 2>"$work/time.txt"
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")
  printf "  zvwdir /S over %6d files: %7d KiB, %s\n" "$files" "$rss" "$wall"
  rm -rf "$work/tree$files"
done
