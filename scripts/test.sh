#!/usr/bin/env bash
# Installs what is missing, builds replaykit with its tests and runs every
# unit and end-to-end test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
