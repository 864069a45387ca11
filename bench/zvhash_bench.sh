#!/usr/bin/env bash
# Converting a generated NSRL-style file list of ROWS rows (default
# 10,000,000) with zvhash, against `LC_ALL=C sort -u` of the same rows: the
# wall time of each, their ratio, and the peak memory of both
# (/usr/bin/time -v). The rows are generated in /tmp and deleted at the end.
# Speed is measured here, never asserted in tests.
#
#   bench/zvhash_bench.sh [bin-folder]      (default: build/bin, a release build)
#
# ROWS=... changes the number of rows; ZVHASH_MEMORY_MB=... the converter's
# sort budget (256 MiB by default); RUNS=... times each program that many
# times and takes the median wall time (and the largest peak); PIN=... is put
# before each command (scripts/bench.sh uses "taskset -c 0"); RESULTS=FILE
# also writes "name seconds peak-KiB" lines there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$here/build/bin}" && pwd)
rows=${ROWS:-10000000}
runs=${RUNS:-1}
read -r -a pin <<<"${PIN:-}"
work=$(mktemp -d /tmp/varnix-zvhash-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

[ -x "$bin/zvhash" ] || { echo "ERROR: $bin/zvhash is missing; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "ERROR: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

echo "Generating $rows NSRL-style rows in $work ..."
python3 - "$work" "$rows" <<'PY'
import os, random, sys
folder, rows = sys.argv[1], int(sys.argv[2])
rnd = random.Random(2024)
with open(os.path.join(folder, "NSRLProd.txt"), "w", newline="") as f:
    f.write('"ProductCode","ProductName","ProductVersion","OpSystemCode","MfgCode","Language","ApplicationType"\r\n')
    for code in range(1, 5001):
        f.write('%d,"Product %d","%d.0","WIN","Maker %d","English","Utility"\r\n' % (code, code, code % 9, code % 97))
exts = ["dll", "exe", "txt", "htm", "gif", "sys", "inf", "hlp"]
with open(os.path.join(folder, "NSRLFile.txt"), "w", newline="") as f:
    f.write('"SHA-1","MD5","CRC32","FileName","FileSize","ProductCode","OpSystemCode","SpecialCode"\r\n')
    lines = []
    for i in range(rows):
        # About 3% repeat an earlier file, as published sets do.
        seed = rnd.randrange(i) if i and rnd.random() < 0.03 else i
        r = random.Random(seed)
        lines.append('"%040X","%032X","%08X","F%07d.%s",%d,%d,"WIN",""\r\n' % (
            r.getrandbits(160), r.getrandbits(128), r.getrandbits(32), seed, exts[seed % 8],
            r.randrange(1, 1 << 24), 1 + rnd.randrange(5000)))
        if len(lines) == 100000:
            f.writelines(lines)
            lines = []
    f.writelines(lines)
PY
ls -l "$work/NSRLFile.txt" | awk '{ printf "Input: %.0f MiB\n", $5 / 1048576 }'

# measure NAME COMMAND...: median wall seconds of $runs runs and the largest
# peak resident memory.
measure() {
  local name=$1
  shift
  : >"$work/$name.runs"
  for _ in $(seq "$runs"); do
    rm -f "$work"/*.zvh "$work/sorted.txt"
    /usr/bin/time -v -o "$work/time.txt" "${pin[@]}" "$@" >/dev/null 2>"$work/err.txt" </dev/null || {
      cat "$work/err.txt" >&2
      exit 1
    }
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; w = s }
                /Maximum resident set size/ { r = $2 } END { print w, r }' "$work/time.txt" >>"$work/$name.runs"
  done
  local wall rss
  wall=$(sort -n "$work/$name.runs" | awk '{ w[NR] = $1 } END { print (NR % 2) ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2 }')
  rss=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/$name.runs")
  awk -v n="$name" -v w="$wall" -v r="$rss" 'BEGIN { printf "  %-10s %8.2f s   peak %7.1f MiB\n", n, w, r / 1024 }'
  echo "$wall" >"$work/$name.wall"
  [ -z "${RESULTS:-}" ] || echo "$name $wall $rss" >>"$RESULTS"
}

[ -z "${RESULTS:-}" ] || : >"$RESULTS"
echo "Results ($rows rows):"
measure "sort" sort -u "$work/NSRLFile.txt" -o "$work/sorted.txt"
cd "$work"
measure "zvhash" "$bin/zvhash" NSRLFile.txt /C "/TBenchmark"
awk -v z="$(cat zvhash.wall)" -v s="$(cat sort.wall)" 'BEGIN { printf "  zvhash / sort -u: %.2f\n", z / s }'
ls -l NSRLFile*.zvh | awk '{ printf "  output: %s, %.0f MiB\n", $9, $5 / 1048576 }'
cd /
