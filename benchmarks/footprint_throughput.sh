#!/usr/bin/env bash
# Throughput of `replaykit --footprint-only` on a large generated snapshot,
# against a raw simdjson parse of the same file, and the run's peak memory
# against the file size.
#
#   benchmarks/footprint_throughput.sh [BUILD_DIR] [TRANSFERS_PER_PHASE] [PHASES]
#
# BUILD_DIR defaults to build/ and needs the targets replaykit, snapshot-gen
# and replaykit_benchmarks. The default snapshot has 5 x 50000 transfers on
# the 1472-tile board, cycling through the workload families. Targets:
# footprint-only within 2x of the raw parse, peak memory within 2.5x of the
# file size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
transfers=${2:-50000}
phases=${3:-5}
runs=5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
snapshot=$work/throughput.json

"$build/tools/snapshot-gen" "$snapshot" --transfers "$transfers" --phases "$phases" --seed 1
file_bytes=$(stat -c %s "$snapshot")

# Whole-process figures of the bench itself: the fastest of a few runs, in
# processor time (user + system) so that other load on a shared machine does
# not count, and the largest resident set any of them reached.
best_ms=""
peak_kib=0
for _ in $(seq "$runs"); do
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$build/bench/replaykit" --footprint-only \
    "$snapshot" > /dev/null
  read -r user system kib < "$work/time"
  ms=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.0f", (u + s) * 1000 }')
  if [[ -z $best_ms || $ms -lt $best_ms ]]; then best_ms=$ms; fi
  if (( kib > peak_kib )); then peak_kib=$kib; fi
done

REPLAYKIT_THROUGHPUT_SNAPSHOT=$snapshot "$build/benchmarks/replaykit_benchmarks" \
  --benchmark_filter='^(RawSimdjsonParse|SnapshotRead|FootprintOnly)$' \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2> /dev/null > "$work/bench.csv"
# Processor time too (the fourth column), for the same reason.
median_ms() {
  awk -F, -v name="\"$1_median\"" '$1 == name { printf "%.3f", $4 }' "$work/bench.csv"
}
raw_ms=$(median_ms RawSimdjsonParse)
read_ms=$(median_ms SnapshotRead)
footprint_ms=$(median_ms FootprintOnly)

transfer_count=$((transfers * phases))
awk -v file="$file_bytes" -v transfers="$transfer_count" -v raw="$raw_ms" -v read="$read_ms" \
  -v inproc="$footprint_ms" -v process="$best_ms" -v kib="$peak_kib" 'BEGIN {
  printf "snapshot: %d transfers, %.1f MB; processor times, medians in process\n", transfers, file / 1e6
  printf "raw simdjson parse (load + DOM):      %9.3f ms  %7.1f MB/s\n", raw, file / 1e3 / raw
  printf "snapshot reader:                      %9.3f ms  %7.1f MB/s\n", read, file / 1e3 / read
  printf "read + validate + estimate:           %9.3f ms  %7.1f MB/s\n", inproc, file / 1e3 / inproc
  printf "replaykit --footprint-only, process:  %9.3f ms\n", process
  printf "footprint-only / raw parse:           %9.2f (process), %.2f (in process)  target <= 2\n", process / raw, inproc / raw
  printf "peak resident set:                    %9.1f MB = %.2f x file size  target <= 2.5\n", kib * 1024 / 1e6, kib * 1024 / file
}'
