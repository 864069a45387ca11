#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for a number of minutes:
#   scripts/fuzz.sh TARGET MINUTES      (for example: scripts/fuzz.sh fuzz_identify 10)
# Targets:
#   fuzz_identify        the whole identify call on an image in memory
#   fuzz_registry        the settings store's hive file parser
#   fuzz_zvhash_readers  the hash set converter's input readers
#   fuzz_cmdline         the command-line tokenizer and the lister's options
#   fuzz_zvwdir_records  the lister's JSON and XML escapes and its archive member walk
# Builds the target in build-fuzz with clang (VARNIX_FUZZ=ON) when needed.
# New inputs collect in build-fuzz/fuzz-work/TARGET; findings are written to
# build-fuzz/fuzz-work/ as TARGET-crash-*, -leak-*, -timeout-* files: once fixed, a
# finding is kept in tests/fuzz/regressions/TARGET/. Seeds (read-only): the
# target's tests/fuzz/seeds/TARGET/ and regressions, and for fuzz_identify
# images and small compound files of the shared corpus. Other engineers share
# the machine: run it under `nice -n 19` (FUZZ_TIMEOUT=seconds allows a
# slower input than 25 s on a busy machine).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -eq 0 ]; then
  echo "ERROR: usage: scripts/fuzz.sh TARGET MINUTES" >&2
  exit 2
fi
target=$1
minutes=$2
case "$target" in
  fuzz_identify|fuzz_registry|fuzz_zvhash_readers|fuzz_cmdline|fuzz_zvwdir_records) ;;
  *) echo "ERROR: unknown fuzz target: $target (fuzz_identify, fuzz_registry, fuzz_zvhash_readers, fuzz_cmdline, fuzz_zvwdir_records)" >&2; exit 2 ;;
esac
dir="$here/build-fuzz"
if ! command -v clang++ >/dev/null; then
  echo "ERROR: clang++ is not installed (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNIX_FUZZ=ON -DVARNIX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$dir" --target "$target"

work="$dir/fuzz-work/$target"
mkdir -p "$work"
corpus=$(cmake -L -N "$dir" 2>/dev/null | sed -n 's/^VARNIX_CORPUS_DIR:PATH=//p')
seeds=()
for own in "$here/tests/fuzz/seeds/$target" "$here/tests/fuzz/regressions/$target"; do
  [ -d "$own" ] && seeds+=("$own")
done
seed_files=()
if [ "$target" = fuzz_identify ]; then
  for sub in made/imagemagick made/netpbm made/ghostscript made/vector fetched/small fetched/corkami/mini fetched/exiftool; do
    [ -d "$corpus/$sub" ] && seeds+=("$corpus/$sub")
  done
  # Small compound files as single seeds.
  for file in made/libreoffice/writer.doc made/libreoffice/calc.xls made/exe/corpus.msi \
              fetched/tika/testMSG.msg fetched/tika/testWORKS2000.wps made/tricky/trunc_writer.doc; do
    [ -f "$corpus/$file" ] && seed_files+=("$corpus/$file")
  done
fi
seed_list=$(IFS=,; echo "${seed_files[*]}")

state="$dir/test-state"
mkdir -p "$state"
export VARNIX_REGISTRY="$state/registry.reg" VARNIX_EVENTLOG="$state/events.log" \
       XDG_DATA_HOME="$state/data" XDG_CONFIG_HOME="$state/config"
echo "Fuzzing $target for $minutes minute(s); new inputs in $work"
"$dir/tests/$target" -max_total_time=$((minutes * 60)) -max_len=65536 -timeout="${FUZZ_TIMEOUT:-25}" -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$dir/fuzz-work/$target-" ${seed_list:+-seed_inputs="$seed_list"} \
  "$work" "${seeds[@]}"
