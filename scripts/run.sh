#!/usr/bin/env bash
# Installs what is missing, builds, and lists a folder with the engine:
# scripts/run.sh [folder] (default: the current folder)
set -euo pipefail
start=$(pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release >/dev/null
cd "$start"
exec "$here/build/bin/zvid" "${1:-.}"
