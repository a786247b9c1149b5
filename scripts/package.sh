#!/usr/bin/env bash
# Builds the Debian package BUILD_DIR/replaykit_<version>_amd64.deb: the
# bench, replaykit-compare and snapshot-gen with their man pages, depending
# on the packages of the shared libraries they link. Installs what it needs
# first (the build's packages, help2man for the man pages, dpkg-dev and file
# for the dependencies). Reuses a Release build already in BUILD_DIR.
# Usage: scripts/package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/install-deps.sh" help2man dpkg-dev file
"$root/scripts/build.sh" "$build_dir" -DREPLAYKIT_MAN_PAGES=ON

log=$build_dir/package.log
echo "Packaging replaykit in $build_dir (log: $log)" >&2
rm -f "$build_dir"/replaykit_*_amd64.deb
if ! (cd "$build_dir" && cpack -G DEB) > "$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "Packaging failed; the whole log is $log" >&2
  exit 1
fi
ls "$build_dir"/replaykit_*_amd64.deb
