#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: unpacks it into a
# temporary root, runs each installed program's --version and a small run
# of all three from there (a generated snapshot, the bench with its JSON
# document, a comparison of the text and JSON forms of that run), finds the
# man pages, and checks that the package's Depends names the package of
# every shared library the programs load and that apt can resolve it.
# Usage: scripts/check-package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}

debs=("$build_dir"/replaykit_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check-package: expected one replaykit_<version>_amd64.deb in $build_dir" >&2
  exit 1
fi
deb=${debs[0]}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin
fail() {
  echo "check-package: $*" >&2
  exit 1
}

version=$(dpkg-deb -f "$deb" Version)
for program in replaykit replaykit-compare snapshot-gen; do
  [ -x "$bin/$program" ] || fail "$program is not in /usr/bin"
  [ -f "$scratch/root/usr/share/man/man1/$program.1.gz" ] || fail "$program has no man page"
  shown=$("$bin/$program" --version)
  [[ $shown == *" $version" ]] || fail "$program --version says '$shown', the package is $version"
done

# A small run from the unpacked programs; the CI variable keeps the
# progress line away whatever standard error is.
CI=true "$bin/snapshot-gen" "$scratch/small.json" --tiles 16 --transfers 24 --phases 2 --seed 3
CI=true "$bin/replaykit" "$scratch/small.json" --iterations 2 --json-out "$scratch/run.json" \
  > "$scratch/run.txt"
grep -q '^phase=1 transfers=24 .* invariants=PASS$' "$scratch/run.txt" ||
  fail "the bench run printed no report line for phase 1"
"$bin/replaykit-compare" --fail-on-worse "$scratch/run.txt" "$scratch/run.json" > "$scratch/compare.txt"
grep -q '^compared 2 phases: horizons 0 better, 2 same, 0 worse' "$scratch/compare.txt" ||
  fail "comparing the run's text and JSON forms did not give all same"

# Every shared library the programs load must come from a package that
# Depends names.
depends=$(dpkg-deb -I "$deb" | sed -n 's/^ Depends: //p')
[ -n "$depends" ] || fail "the package names no dependencies"
for program in replaykit replaykit-compare snapshot-gen; do
  for library in $(ldd "$bin/$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'); do
    owner=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -n1 | cut -d: -f1) ||
      owner=""
    [ -n "$owner" ] || owner=$(dpkg -S "$library" 2>/dev/null | head -n1 | cut -d: -f1) || true
    [ -n "$owner" ] || fail "no package owns $library, which $program loads"
    # The owner, or a virtual package it provides (libspdlog1.10 provides
    # libspdlog1.10-fmt9, the name its shlibs file gives).
    named=""
    for candidate in "$owner" $(dpkg-query -W -f='${Provides}' "$owner" | tr -d ',' |
                                  sed 's/([^)]*)//g'); do
      [[ ", $depends," == *", $candidate"[\ ,]* ]] && named=$candidate
    done
    [ -n "$named" ] ||
      fail "Depends ($depends) names neither $owner nor what it provides, and $owner holds $library for $program"
  done
done
# And apt can resolve them on this machine (a simulation: nothing is
# installed).
apt-get install --simulate -qq "$deb" > "$scratch/apt.txt" 2>&1 ||
  fail "apt-get cannot install the package: $(tail -n 3 "$scratch/apt.txt")"
echo "check-package: $(basename "$deb") installs and runs; Depends: $depends" >&2
