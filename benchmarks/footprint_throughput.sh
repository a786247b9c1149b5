#!/usr/bin/env bash
# Time and memory of `replaykit --footprint-only` on a large generated
# snapshot, against a raw simdjson parse of the same file and against the
# file size, for one build or for two side by side in the same run.
#
#   benchmarks/footprint_throughput.sh [BUILD_DIR [TRANSFERS_PER_PHASE [PHASES [OTHER_BUILD_DIR]]]]
#
# Each build folder needs bench/replaykit, tools/snapshot-gen and
# benchmarks/replaykit_benchmarks; the snapshot comes from the first. The
# default snapshot has 5 x 50000 transfers on the 1472-tile board, cycling
# through the workload families. Targets: footprint-only within 1.25x of the
# raw parse, peak memory within 1.5x of the file size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
transfers=${2:-50000}
phases=${3:-5}
other=${4:-}
runs=5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
snapshot=$work/throughput.json

"$build/tools/snapshot-gen" "$snapshot" --transfers "$transfers" --phases "$phases" --seed 1
file_bytes=$(stat -c %s "$snapshot")
printf "snapshot: %d transfers, %.1f MB\n" $((transfers * phases)) "$(awk -v f="$file_bytes" 'BEGIN { print f / 1e6 }')"

# One build's figures. Whole-process figures of the bench itself: the fastest
# of a few runs in wall time and in processor time (user + system, which
# other load on a shared machine does not inflate as much), and the largest
# resident set any of them reached. In-process medians of processor time
# from the benchmarks, whose raw parse is the same code in every build.
measure() {
  local dir=$1 label=$2
  local best_wall="" best_cpu="" peak_kib=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$dir/bench/replaykit" --footprint-only \
      "$snapshot" > /dev/null
    read -r wall user system kib < "$work/time"
    local wall_ms cpu_ms
    wall_ms=$(awk -v w="$wall" 'BEGIN { printf "%.0f", w * 1000 }')
    cpu_ms=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.0f", (u + s) * 1000 }')
    if [[ -z $best_wall || $wall_ms -lt $best_wall ]]; then best_wall=$wall_ms; fi
    if [[ -z $best_cpu || $cpu_ms -lt $best_cpu ]]; then best_cpu=$cpu_ms; fi
    if (( kib > peak_kib )); then peak_kib=$kib; fi
  done

  REPLAYKIT_THROUGHPUT_SNAPSHOT=$snapshot "$dir/benchmarks/replaykit_benchmarks" \
    --benchmark_filter='^(RawSimdjsonParse|SnapshotRead|FootprintOnly)$' \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2> /dev/null > "$work/bench.csv"
  median() {
    # Column 3 is wall time, column 4 processor time.
    awk -F, -v name="\"$1_median\"" -v column="$2" '$1 == name { printf "%.3f", $column }' \
      "$work/bench.csv"
  }
  awk -v label="$label" -v file="$file_bytes" -v raw="$(median RawSimdjsonParse 4)" \
    -v raw_wall="$(median RawSimdjsonParse 3)" -v read="$(median SnapshotRead 4)" \
    -v inproc="$(median FootprintOnly 4)" -v inproc_wall="$(median FootprintOnly 3)" \
    -v wall="$best_wall" -v cpu="$best_cpu" -v kib="$peak_kib" 'BEGIN {
    printf "%s\n", label
    printf "  raw simdjson parse (load + DOM):     %9.3f ms  %7.1f MB/s\n", raw, file / 1e3 / raw
    printf "  snapshot reader:                     %9.3f ms  %7.1f MB/s\n", read, file / 1e3 / read
    printf "  read + validate + estimate:          %9.3f ms  %7.1f MB/s\n", inproc, file / 1e3 / inproc
    printf "  --footprint-only process, wall/cpu:  %9.3f ms / %.3f ms\n", wall, cpu
    printf "  footprint-only / raw parse:          %9.2f (process cpu), %.2f (in process cpu), %.2f (in process wall)  target <= 1.25\n", cpu / raw, inproc / raw, inproc_wall / raw_wall
    printf "  peak resident set:                   %9.1f MB = %.2f x file size  target <= 1.5\n", kib * 1024 / 1e6, kib * 1024 / file
  }'
}

measure "$build" "$build"
if [[ -n $other ]]; then
  measure "$other" "$other"
fi
