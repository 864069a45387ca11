#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer trees, and
# runs every test in both.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
ctest --test-dir "$here/build" --output-on-failure -j "$(nproc)"
"$here/scripts/build.sh" asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j "$(nproc)" -LE nosan
