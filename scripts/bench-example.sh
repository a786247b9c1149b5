#!/usr/bin/env bash
# Installs what is missing, builds replaykit and runs the full bench on the
# bundled example snapshot: every phase is scheduled, encoded, validated and
# reported. Extra arguments go to replaykit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/bench/replaykit" "$root/examples/example.json" "$@"
