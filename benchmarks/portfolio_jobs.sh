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
# run alone, from the report line) and the least processor time per
# scheduling run (perf's task clock, every thread). Ratios are against this
# build's production run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=$1
build=${2:-$root/build}
rounds=3
families="mixed all-to-all halo broadcast repeat chain paired-friendly paired64"
sizes="128:400 1472:2500"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "WALL_MS CPU_MS" for the bench binary $1 with the rest as its
# arguments: the fastest of three timed scheduling runs in one process
# (scheduleCodegenMinMs), and the processor time of one of them — the
# process's task clock (every thread) less that of a --footprint-only run
# of the same snapshot, which reads and estimates it alike, over three.
measure() {
  local binary=$1
  shift
  perf stat -x, -e task-clock -o "$work/clock" "$binary" --iterations 3 "$@" >"$work/out"
  local wall total base
  wall=$(sed -nE 's/.*scheduleCodegenMinMs=([0-9.]+).*/\1/p' "$work/out")
  total=$(awk -F, '/task-clock/ { print $1 }' "$work/clock")
  base=$(footprint_clock "$binary" "${@: -1}")
  awk -v wall="$wall" -v total="$total" -v base="$base" \
    'BEGIN { printf "%s %.1f\n", wall, (total - base) / 3 }'
}

# The task clock of a --footprint-only run of snapshot $2 by binary $1.
footprint_clock() {
  perf stat -x, -e task-clock -o "$work/clock0" "$1" --footprint-only "$2" >/dev/null
  awk -F, '/task-clock/ { print $1 }' "$work/clock0"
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
