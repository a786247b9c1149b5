#!/usr/bin/env bash
# The portfolio's cost on each workload family, before and after, side by
# side in one run: for one generated phase per family and size, a plain
# production run and --portfolio runs of a reference build (today's
# sequential portfolio) and of this build with --portfolio-jobs 1 and 2.
#
#   benchmarks/portfolio_jobs.sh REFERENCE_BUILD [BUILD_DIR]
#
# Runs alternate between the builds, three rounds; per variant the script
# keeps the fastest scheduleCodegenMinMs (the wall time of the scheduling
# run alone, from the report line) and the least processor time of the whole
# process (user + system, every thread; reading and validating the snapshot
# are the same for every variant). Ratios are against this build's
# production run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=$1
build=${2:-$root/build}
rounds=3
families="mixed all-to-all halo broadcast repeat chain paired-friendly paired64"
sizes="128:400 1472:2500"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "WALL_MS CPU_MS" for one run of the bench binary $1 with the rest as
# its arguments.
measure() {
  local binary=$1
  shift
  /usr/bin/time -f "%U %S" -o "$work/time" "$binary" "$@" >"$work/out"
  local wall
  wall=$(sed -nE 's/.*scheduleCodegenMinMs=([0-9.]+).*/\1/p' "$work/out")
  awk -v wall="$wall" '{ printf "%s %.1f\n", wall, ($1 + $2) * 1000 }' "$work/time"
}

least() { sort -n | head -1; }

printf '%-16s %-10s %9s %9s | %7s %7s %7s | %7s %7s %7s\n' family size prodMs prodCpu \
  "wall:ref" "j1" "j2" "cpu:ref" "j1" "j2"
for size in $sizes; do
  tiles=${size%%:*}
  transfers=${size##*:}
  for family in $families; do
    snapshot=$work/$family-$tiles.json
    "$build/tools/snapshot-gen" "$snapshot" --tiles "$tiles" --transfers "$transfers" \
      --phases 1 --family "$family" --seed 1 >/dev/null
    : >"$work/samples"
    for round in $(seq $rounds); do
      echo "prod $(measure "$build/bench/replaykit" --no-progress "$snapshot")" >>"$work/samples"
      echo "ref $(measure "$reference/bench/replaykit" --no-progress --portfolio "$snapshot")" \
        >>"$work/samples"
      for jobs in 1 2; do
        echo "j$jobs $(measure "$build/bench/replaykit" --no-progress --portfolio \
          --portfolio-jobs "$jobs" "$snapshot")" >>"$work/samples"
      done
    done
    wall() { awk -v v="$1" '$1 == v { print $2 }' "$work/samples" | least; }
    cpu() { awk -v v="$1" '$1 == v { print $3 }' "$work/samples" | least; }
    pw=$(wall prod)
    pc=$(cpu prod)
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
    printf '%-16s %-10s %9s %9s | %7s %7s %7s | %7s %7s %7s\n' "$family" "${tiles}x$transfers" \
      "$pw" "$pc" "$(ratio "$(wall ref)" "$pw")" "$(ratio "$(wall j1)" "$pw")" \
      "$(ratio "$(wall j2)" "$pw")" "$(ratio "$(cpu ref)" "$pc")" "$(ratio "$(cpu j1)" "$pc")" \
      "$(ratio "$(cpu j2)" "$pc")"
  done
done
