#!/usr/bin/env bash
# Digest throughput over a 1 GiB file, as ratios measured in one run:
#   MD5 + SHA-1 + SHA-256 in one engine pass  vs  hashdeep -c md5,sha1,sha256
#   all eight engine values in one pass        vs  sha1sum + sha256sum + sha384sum + sha512sum + md5sum
# Usage: bench/digest_ratios.sh [build folder]   (default: build)
# The file is made in /tmp and removed at the end. Each program runs three
# times on the cached file; the best wall time and the best CPU time count.
set -euo pipefail
build=${1:-build}
bench="$build/bench/hash_bench"
for tool in hashdeep sha1sum sha256sum sha384sum sha512sum md5sum python3; do
  command -v "$tool" >/dev/null || { echo "ERROR: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "ERROR: $bench not built" >&2; exit 1; }

file=$(mktemp /tmp/varnix-digest-ratios-XXXXXX.bin)
trap 'rm -f "$file"' EXIT
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$file"
cat "$file" > /dev/null

# best "wall cpu" seconds of three runs of a command
best() {
  local wall cpu bw=999999 bc=999999
  for _ in 1 2 3; do
    read -r wall cpu < <( { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null; } 2>&1 | awk '{print $1, $2 + $3}')
    bw=$(awk -v a="$bw" -v b="$wall" 'BEGIN{print (b < a) ? b : a}')
    bc=$(awk -v a="$bc" -v b="$cpu" 'BEGIN{print (b < a) ? b : a}')
  done
  echo "$bw $bc"
}

read -r hd_w hd_c < <(best hashdeep -c md5,sha1,sha256 "$file")
sum_w=0; sum_c=0
for p in sha1sum sha256sum sha384sum sha512sum md5sum; do
  read -r w c < <(best "$p" "$file")
  sum_w=$(awk -v a="$sum_w" -v b="$w" 'BEGIN{print a + b}')
  sum_c=$(awk -v a="$sum_c" -v b="$c" 'BEGIN{print a + b}')
done

json=$(VARNIX_BENCH_BIG_FILE="$file" "$bench" --benchmark_filter='BM_Digests' --benchmark_format=json 2>/dev/null)
read -r e3_w e3_c e8_w e8_c < <(python3 -c '
import json, sys
runs = {b["name"].split("/")[1]: b for b in json.loads(sys.stdin.read())["benchmarks"]}
ms = lambda b, k: b[k] / 1000.0
print(ms(runs["38"], "real_time"), ms(runs["38"], "cpu_time"), ms(runs["255"], "real_time"), ms(runs["255"], "cpu_time"))
' <<< "$json")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
printf '%-48s %9s %9s\n' "1 GiB, cached" "wall s" "CPU s"
printf '%-48s %9.2f %9.2f\n' "hashdeep -c md5,sha1,sha256" "$hd_w" "$hd_c"
printf '%-48s %9.2f %9.2f\n' "engine MD5+SHA-1+SHA-256, one pass" "$e3_w" "$e3_c"
printf '%-48s %9s %9s\n' "  ratio (hashdeep / engine)" "$(ratio "$hd_w" "$e3_w")" "$(ratio "$hd_c" "$e3_c")"
printf '%-48s %9.2f %9.2f\n' "sha1sum+sha256sum+sha384sum+sha512sum+md5sum" "$sum_w" "$sum_c"
printf '%-48s %9.2f %9.2f\n' "engine all eight values, one pass" "$e8_w" "$e8_c"
printf '%-48s %9s %9s\n' "  ratio (sum programs / engine)" "$(ratio "$sum_w" "$e8_w")" "$(ratio "$sum_c" "$e8_c")"
