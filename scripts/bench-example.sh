#!/usr/bin/env bash
# Installs what is missing, builds replaykit and runs it on the bundled
# example snapshot. Extra arguments go to replaykit; without any, the bench
# reports the storage estimates of every phase.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ $# -eq 0 ]; then
  set -- --footprint-only
fi
exec "$root/build/bench/replaykit" "$root/examples/example.json" "$@"
