#!/usr/bin/env bash
# Installs what is missing, builds, and runs the lister zvwdir with the
# arguments given (none: the current folder). A folder lists its contents when
# named with a trailing "/": scripts/run.sh /path/to/folder/
set -euo pipefail
start=$(pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release >/dev/null
cd "$start"
exec "$here/build/bin/zvwdir" "$@"
