#!/usr/bin/env bash
# Varnix against its peers, measured side by side in one run:
#
#   identification   zvid (the engine, one call per file) vs `file -b --mime-type`
#                    and `file -b`, over ../shared/corpus and over 20,000 files
#                    of /usr/share and /usr/lib (the same file lists)
#   lister           `zvwdir /S /B` over the same trees vs `file -b`; with 1, 2
#                    and all cores' worker processes (/WKn) over 20,000 files and /usr
#   digests          one engine pass over a 1 GiB file vs hashdeep and the
#                    *sum programs
#   hash look-ups    identify calls with the hash stage, and the look-up
#                    alone, in a generated 10,000,000-entry database
#   converter        zvhash on 10,000,000 generated NSRL rows vs `LC_ALL=C sort -u`
#
# and the peak memory (maximum resident set) of every program. Each figure is
# the median of several runs on a warm cache (one warm-up run first), pinned
# to one core with taskset. Builds a release tree in build-bench; everything
# it generates lives in a scratch folder under /tmp that is deleted at the
# end. Targets, reported and never asserted: identification >= 3x
# `file -b --mime-type`; MD5+SHA-1+SHA-256 >= 2x hashdeep; look-ups >=
# 100,000/s; converter <= 1.5x `sort -u`.
#
#   scripts/bench.sh            RUNS=5 for the short measurements, 3 for the long
#   RUNS=3 LONG_RUNS=1 scripts/bench.sh
#   ROWS=1000000 scripts/bench.sh   fewer converter rows (the row label says so)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
runs=${RUNS:-5}
long_runs=${LONG_RUNS:-3}
rows=${ROWS:-10000000}
sample=${SAMPLE_FILES:-20000}
corpus=$(cd "$here/../shared/corpus" 2>/dev/null && pwd) || {
  echo "ERROR: ../shared/corpus is missing beside the checkout" >&2
  exit 1
}

# ---- tools ------------------------------------------------------------------------
need=()
for pair in file:file hashdeep:hashdeep sha1sum:coreutils taskset:util-linux python3:python3 \
            cmake:cmake ninja:ninja-build g++:g++; do
  command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "ERROR: missing packages: ${need[*]}; run as root or install them with apt-get" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
"$here/scripts/install-deps.sh"

echo "Building the release tree in $build ..."
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zvwdir zvid zvhash identify_bench hash_bench zvengine >/dev/null
bin="$build/bin"

work=$(mktemp -d /tmp/varnix-bench-XXXXXX)
cleanup() { chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
export LC_ALL=C VARNIX_REGISTRY="$work/state/registry.reg" VARNIX_EVENTLOG="$work/state/events.log" \
       XDG_DATA_HOME="$work/state" XDG_CONFIG_HOME="$work/state"
unset ZVWDIR
mkdir -p "$work/state"
pin=(taskset -c 0)

# ---- measuring --------------------------------------------------------------------
# measure KEY N COMMAND...: one warm-up run, then N timed runs; KEY.wall gets
# the median wall seconds, KEY.rss the largest peak resident set in KiB (of
# the biggest process of the command, as GNU time reports it). The wall time
# is read from the shell's microsecond clock around the run: GNU time's own counts in
# hundredths, too coarse for the corpus runs of a tenth of a second.
measure() {
  local key=$1 n=$2 t0 t1
  shift 2
  "$@" >/dev/null 2>&1 </dev/null || true
  : >"$work/$key.runs"
  for _ in $(seq "$n"); do
    t0=$EPOCHREALTIME
    if ! /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" </dev/null; then
      echo "ERROR: failed: $*" >&2
      tail -5 "$work/err.txt" >&2
      exit 1
    fi
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'END { printf "%.4f %s\n", b - a, $2 }' "$work/time.txt" >>"$work/$key.runs"
  done
  sort -n "$work/$key.runs" | awk '{ w[NR] = $1 } END { print (NR % 2) ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2 }' >"$work/$key.wall"
  awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/$key.runs" >"$work/$key.rss"
}
wall() { cat "$work/$1.wall"; }
rss() { cat "$work/$1.rss"; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

rows_out=()
# row LABEL VALUE UNIT RATIO TARGET PEAK-KIB
row() { rows_out+=("$(printf '%-58s %12s %-9s %11s %-14s %9s' "$1" "$2" "$3" "$4" "$5" "$6")"); }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

# ---- identification and the lister ---------------------------------------------
# median_rates JSON: "name rate" lines, the median items per second of the
# repeated runs of each benchmark in a Google Benchmark JSON report.
median_rates() {
  python3 -c '
import json, statistics, sys
rates = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        rates.setdefault(b["run_name"], []).append(b["items_per_second"])
for name, r in rates.items():
    print(name, "%.0f" % statistics.median(r))' "$1"
}

# compare_tree LABEL LIST TREE [LISTER OPTIONS]: LIST holds the files (NUL
# separated), TREE the same files for the lister.
compare_tree() {
  local label=$1 list=$2 tree=$3
  shift 3
  local count
  count=$(tr -cd '\0' <"$list" | wc -c)
  echo "  $label: $count files"
  measure mime "$runs" "${pin[@]}" sh -c 'xargs -0 file -b --mime-type <"$0"' "$list"
  measure fileb "$runs" "${pin[@]}" sh -c 'xargs -0 file -b <"$0"' "$list"
  measure zvid "$runs" "${pin[@]}" sh -c 'xargs -0 "$0" <"$1"' "$bin/zvid" "$list"
  measure lister "$runs" "${pin[@]}" "$bin/zvwdir" /NR /-P /S /B "$@" "$tree/"
  # The engine in process over the same list: no process starts, no output.
  /usr/bin/time -f "%e %M" -o "$work/time.txt" env VARNIX_BENCH_FILE_LIST="$list" "${pin[@]}" \
    "$build/bench/identify_bench" --benchmark_filter='BM_IdentifyList' --benchmark_repetitions="$runs" \
    --benchmark_format=json >"$work/list.json" 2>/dev/null
  local rss_inproc preset lister_stages
  rss_inproc=$(awk '{ print $2 }' "$work/time.txt")
  preset=$(median_rates "$work/list.json" | awk '$1 ~ /BM_IdentifyList\/1\// { print $2 }')
  lister_stages=$(median_rates "$work/list.json" | awk '$1 ~ /BM_IdentifyList\/1086\// { print $2 }')
  local m f
  m=$(div "$count" "$(wall mime)"); f=$(div "$count" "$(wall fileb)")
  # vs RATE: our rate over file --mime-type's and over file -b's.
  vs() { echo "$(div "$1" "$m")/$(div "$1" "$f")"; }
  row "identify, $label: file -b --mime-type" "$m" "files/s" "" "" "$(mib "$(rss mime)")"
  row "  file -b" "$f" "files/s" "" "" "$(mib "$(rss fileb)")"
  local z
  z=$(div "$count" "$(wall zvid)")
  row "  zvid, preset stages (whole program)" "$z" "files/s" "$(vs "$z")" ">= 3x" "$(mib "$(rss zvid)")"
  row "  engine in process, preset stages" "$preset" "files/s" "$(vs "$preset")" ">= 3x" "$(mib "$rss_inproc")"
  row "  engine in process, lister's stages" "$lister_stages" "files/s" "$(vs "$lister_stages")" ">= 3x" "$(mib "$rss_inproc")"
  local l
  l=$(div "$count" "$(wall lister)")
  row "lister, $label: zvwdir /S /B $*" "$l" "files/s" "$(div "$l" "$f") -b" "vs file -b" "$(mib "$(rss lister)")"
}

echo "Identification and the lister (one core):"
cp -r "$corpus" "$work/corpus"
find "$work/corpus" -type f -print0 | sort -z >"$work/corpus.list"
compare_tree "corpus" "$work/corpus.list" "$work/corpus"
rm -rf "$work/corpus"

# Every n-th regular file of /usr/share and /usr/lib in name order, hard-linked
# into one tree when /tmp shares their file system (copied otherwise); the
# lister reads that tree in read-only mode so that nothing of the system's
# files changes, not even a change time.
find /usr/share /usr/lib -xdev -type f -readable -print0 2>/dev/null | sort -z >"$work/usr.all"
python3 - "$work/usr.all" "$work/usr.list" "$work/usr" "$sample" <<'PY'
import os, shutil, sys
src, out, tree, want = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
names = [p for p in open(src, "rb").read().split(b"\0") if p]
step = max(1, len(names) // want)
picked = names[::step][:want]
kept = []
for i, path in enumerate(picked):
    folder = os.path.join(tree.encode(), b"d%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    dest = os.path.join(folder, b"%05d-" % i + os.path.basename(path))
    try:
        os.link(path, dest)
    except OSError:
        try:
            shutil.copy2(path, dest)
        except OSError:
            continue
    kept.append(dest)
open(out, "wb").write(b"\0".join(kept) + b"\0")
PY
compare_tree "/usr/share+/usr/lib" "$work/usr.list" "$work/usr" /RO

# Worker processes (/WKn): the lister on 1, 2 and all cores (not pinned),
# over the same 20,000 files and over the whole of /usr, files/s and the
# peak memory. Target on two cores: 2 workers >= 1.8x one.
workers_rows() {
  local label=$1 tree=$2 count=$3 one
  shift 3
  for n in 1 2 0; do
    measure "wk$n" "$long_runs" "$bin/zvwdir" /NR /-P /S /B /RO "/WK$n" "$@" "$tree/"
  done
  one=$(div "$count" "$(wall wk1)")
  for n in 1 2 0; do
    local r name="$n workers"
    [ "$n" = 0 ] && name="all $(nproc) cores"
    r=$(div "$count" "$(wall "wk$n")")
    row "lister, $label, $name: zvwdir /S /B /RO /WK$n" "$r" "files/s" "$(div "$r" "$one")x" "1.8x at 2" "$(mib "$(rss "wk$n")")"
  done
}
echo "Worker processes (all cores, machine load before: $(cut -d' ' -f1-3 /proc/loadavg)):"
workers_rows "20,000 files" "$work/usr" "$(tr -cd '\0' <"$work/usr.list" | wc -c)"
workers_rows "/usr" "/usr" "$(find /usr -xdev 2>/dev/null | wc -l)"
rm -rf "$work/usr" "$work/usr.all" "$work/usr.list"

# ---- digests ------------------------------------------------------------------------
echo "Digests over 1 GiB (one core):"
big="$work/big.bin"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$big"
measure hashdeep "$long_runs" "${pin[@]}" hashdeep -c md5,sha1,sha256 "$big"
sum3=0; sum8=0; rss_sums=0
for p in md5sum sha1sum sha256sum sha384sum sha512sum; do
  measure "$p" "$long_runs" "${pin[@]}" "$p" "$big"
  sum8=$(awk -v a="$sum8" -v b="$(wall "$p")" 'BEGIN { print a + b }')
  case $p in md5sum|sha1sum|sha256sum) sum3=$(awk -v a="$sum3" -v b="$(wall "$p")" 'BEGIN { print a + b }') ;; esac
  rss_sums=$(awk -v a="$rss_sums" -v b="$(rss "$p")" 'BEGIN { print (b > a) ? b : a }')
done
# The engine's pass through hash_bench: 0x26 is MD5+SHA-1+SHA-256, 0xFF all eight.
/usr/bin/time -f "%e %M" -o "$work/time.txt" env VARNIX_BENCH_BIG_FILE="$big" "${pin[@]}" "$build/bench/hash_bench" \
  --benchmark_filter='BM_Digests' --benchmark_repetitions="$long_runs" --benchmark_format=json >"$work/digests.json" 2>/dev/null
rss_engine=$(awk '{ print $2 }' "$work/time.txt")
read -r e3 e8 < <(python3 -c '
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["name"].split("/")[1], []).append(b["real_time"] / 1000.0)
print(statistics.median(runs["38"]), statistics.median(runs["255"]))' "$work/digests.json")
gib() { awk -v s="$1" 'BEGIN { printf "%.0f", 1024 / s }'; }
row "engine MD5+SHA-1+SHA-256, one pass" "$(gib "$e3")" "MiB/s" "" "" "$(mib "$rss_engine")"
row "  hashdeep -c md5,sha1,sha256" "$(gib "$(wall hashdeep)")" "MiB/s" "$(div "$(wall hashdeep)" "$e3")x" ">= 2x" "$(mib "$(rss hashdeep)")"
row "  md5sum + sha1sum + sha256sum" "$(gib "$sum3")" "MiB/s" "$(div "$sum3" "$e3")x" "" "$(mib "$rss_sums")"
row "engine all eight values, one pass" "$(gib "$e8")" "MiB/s" "" "" "$(mib "$rss_engine")"
row "  md5sum+sha1sum+sha256sum+sha384sum+sha512sum" "$(gib "$sum8")" "MiB/s" "$(div "$sum8" "$e8")x" "" "$(mib "$rss_sums")"
rm -f "$big"

# ---- hash look-ups ----------------------------------------------------------------
echo "Hash look-ups in a 10,000,000-entry database (one core):"
/usr/bin/time -f "%e %M" -o "$work/time.txt" "${pin[@]}" "$build/bench/hash_bench" --benchmark_filter='BM_Lookup' \
  --benchmark_repetitions="$runs" --benchmark_format=json >"$work/lookups.json" 2>/dev/null
rss_lookup=$(awk '{ print $2 }' "$work/time.txt")
while read -r name rate; do
  case $name in
    BM_LookupPresent) label="identify call with the hash stage, listed file" ;;
    BM_LookupAbsent) label="identify call with the hash stage, unlisted file" ;;
    BM_LookupSearchPresent) label="look-up alone (kept database, stat + search), listed digests" ;;
    BM_LookupSearchAbsent) label="look-up alone (kept database, stat + search), unlisted digests" ;;
    BM_LookupSearchFresh) label="look-up alone (kept database), a new unlisted digest each time" ;;
    BM_LookupSearchFormer) label="look-up alone as before (open + one read per step)" ;;
    *) label=$name ;;
  esac
  row "$label" "$rate" "/s" "" ">= 100,000/s" "$(mib "$rss_lookup")"
done < <(median_rates "$work/lookups.json" | awk '{ sub("/real_time", "", $1); print $1, $NF }')

# ---- converter ----------------------------------------------------------------------
echo "Converter on $rows NSRL rows (one core) ..."
ROWS=$rows RUNS=$long_runs PIN="taskset -c 0" RESULTS="$work/zvhash.results" \
  bash "$here/bench/zvhash_bench.sh" "$bin" >/dev/null
read -r sort_wall sort_rss < <(awk '$1 == "sort" { print $2, $3 }' "$work/zvhash.results")
read -r zvh_wall zvh_rss < <(awk '$1 == "zvhash" { print $2, $3 }' "$work/zvhash.results")
row "zvhash, $rows NSRL rows" "$zvh_wall" "s" "$(div "$zvh_wall" "$sort_wall")x" "<= 1.5x sort" "$(mib "$zvh_rss")"
row "  LC_ALL=C sort -u, the same rows" "$sort_wall" "s" "" "" "$(mib "$sort_rss")"

# ---- the table -----------------------------------------------------------------
echo
echo "Varnix against its peers ($(nproc) cores, measured on core 0; medians of $runs runs, $long_runs for digests and the converter)"
printf '%-58s %12s %-9s %11s %-14s %9s\n' "measurement" "value" "unit" "ratio" "target" "peak"
for r in "${rows_out[@]}"; do echo "$r"; done
echo "Ratios: Varnix's speed over the peer's (above 1 = Varnix faster; identification: over file --mime-type / over"
echo "file -b), the converter's time over sort's (below 1 = faster). Peak: maximum resident set of the biggest process."
