#!/usr/bin/env bash
# Configures and builds replaykit in a build folder. The compiler's output
# goes to BUILD_DIR/build.log and is shown only when the build fails.
# Usage: scripts/build.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
mkdir -p "$build_dir"
log=$build_dir/build.log
echo "Building replaykit in $build_dir (log: $log)" >&2
if ! { cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" &&
       cmake --build "$build_dir" -j "$(nproc)"; } > "$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "Build failed; the whole log is $log" >&2
  exit 1
fi
