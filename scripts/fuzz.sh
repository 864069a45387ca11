#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer for a number of minutes:
#   scripts/fuzz.sh TARGET MINUTES      (for example: scripts/fuzz.sh fuzz_identify 10)
# Builds the target in build-fuzz with clang (VARNIX_FUZZ=ON) when needed.
# New inputs collect in build-fuzz/fuzz-work/TARGET; findings are written to
# build-fuzz/fuzz-work/ as crash-*, leak-*, timeout-* files. The images of the
# shared corpus are used as read-only seeds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -eq 0 ]; then
  echo "ERROR: usage: scripts/fuzz.sh TARGET MINUTES" >&2
  exit 2
fi
target=$1
minutes=$2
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
for sub in made/imagemagick made/netpbm made/ghostscript made/vector fetched/small fetched/corkami/mini fetched/exiftool; do
  [ -d "$corpus/$sub" ] && seeds+=("$corpus/$sub")
done

# Small compound files as single seeds.
seed_files=()
for file in made/libreoffice/writer.doc made/libreoffice/calc.xls made/exe/corpus.msi \
            fetched/tika/testMSG.msg fetched/tika/testWORKS2000.wps made/tricky/trunc_writer.doc; do
  [ -f "$corpus/$file" ] && seed_files+=("$corpus/$file")
done
seed_list=$(IFS=,; echo "${seed_files[*]}")

state="$dir/test-state"
mkdir -p "$state"
export VARNIX_REGISTRY="$state/registry.reg" VARNIX_EVENTLOG="$state/events.log" \
       XDG_DATA_HOME="$state/data" XDG_CONFIG_HOME="$state/config"
echo "Fuzzing $target for $minutes minute(s); new inputs in $work"
"$dir/tests/$target" -max_total_time=$((minutes * 60)) -max_len=65536 -timeout=25 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$dir/fuzz-work/" ${seed_list:+-seed_inputs="$seed_list"} \
  "$work" "${seeds[@]}"
