#!/usr/bin/env bash
# Whole bench runs on generated whole-board phases, a reference build (for
# example one of an older commit) against this one, side by side in one run:
# every workload family at 20,000 transfers on 1,472 tiles, the broadcast
# also at 2,500 and 5,000, and the queue's chained worst case (30,000
# one-word transfers between the same two tiles whose addresses repeat
# every 1,000 words).
#
#   benchmarks/whole_run_speed.sh REFERENCE_BUILD [BUILD_DIR] [ROUNDS]
#
# Runs alternate between the builds, ROUNDS times (default 3); per build the
# script keeps the least processor time (user + system) and the least peak
# resident memory, and checks that both builds print the same report lines
# once timings are left out. Needs /usr/bin/time (Debian package time).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=$1
build=${2:-$root/build}
rounds=${3:-3}
families="mixed all-to-all halo broadcast repeat chain paired-friendly"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() { # NAME FAMILY TRANSFERS
  "$build/tools/snapshot-gen" "$work/$1.json" --tiles 1472 --transfers "$3" --phases 1 \
    --family "$2" --seed 1 >/dev/null
  echo "$1"
}

same_two_tiles_chain() {
  {
    printf '{"schema_version":3,"tile_count":16,"phases":[{"phase":0,"transfers":['
    for ((i = 0; i < 30000; ++i)); do
      ((i > 0)) && printf ','
      address=$((4 * (i % 1000)))
      printf '{"source":0,"source_addresses":[%d],"destinations":[{"tile":1,"address":%d}],"words":1,"width":"Word32"}' \
        "$address" "$address"
    done
    printf ']}]}\n'
  } >"$work/same-two-tiles-chain-30000.json"
  echo same-two-tiles-chain-30000
}

cases=()
for family in $families; do
  cases+=("$(generate "$family-20000" "$family" 20000)")
done
cases+=("$(generate broadcast-2500 broadcast 2500)" "$(generate broadcast-5000 broadcast 5000)")
cases+=("$(same_two_tiles_chain)")

# Prints "SECONDS KILOBYTES" for one run of binary $1 on snapshot $2 and
# keeps its report, timings left out, in $3.
measure() {
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$1" --no-progress "$2" >"$work/out"
  sed -E 's/(Ms|MedianMs|MinMs|MaxMs|P95Ms)=[0-9.]+/\1=/g' "$work/out" >"$3"
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time"
}

least() { sort -n | head -1; }

printf '%-28s %8s %8s %6s | %9s %9s | %s\n' case refSec newSec speed refMB newMB report
for name in "${cases[@]}"; do
  snapshot=$work/$name.json
  : >"$work/ref.samples"
  : >"$work/new.samples"
  for ((round = 0; round < rounds; ++round)); do
    measure "$reference/bench/replaykit" "$snapshot" "$work/ref.report" >>"$work/ref.samples"
    measure "$build/bench/replaykit" "$snapshot" "$work/new.report" >>"$work/new.samples"
  done
  ref_seconds=$(cut -d' ' -f1 "$work/ref.samples" | least)
  new_seconds=$(cut -d' ' -f1 "$work/new.samples" | least)
  ref_kb=$(cut -d' ' -f2 "$work/ref.samples" | least)
  new_kb=$(cut -d' ' -f2 "$work/new.samples" | least)
  report=same
  cmp -s "$work/ref.report" "$work/new.report" || report=DIFFERENT
  awk -v name="$name" -v rs="$ref_seconds" -v ns="$new_seconds" -v rk="$ref_kb" -v nk="$new_kb" \
    -v report="$report" 'BEGIN {
      printf "%-28s %8.2f %8.2f %5.2fx | %9.1f %9.1f | %s\n", name, rs, ns, rs / ns,
        rk / 1024, nk / 1024, report }'
done
