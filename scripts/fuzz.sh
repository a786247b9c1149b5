#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 in a build folder and runs each
# one over its seed corpus for a fixed number of executions, failing on any
# crash, leak or sanitizer report. Installs clang 16 and its runtime
# libraries first when they are missing.
#
# Usage: scripts/fuzz.sh [BUILD_DIR [RUNS]]
#   BUILD_DIR  defaults to build-fuzz; RUNS (executions per target) to the
#              smoke run's count.
# A long run of one target, which grows a corpus of its own in a scratch
# folder and keeps the repository's seeds as they are:
#   mkdir -p /tmp/corpus && build-fuzz/fuzz/snapshot_reader_fuzzer \
#     -dict=fuzz/snapshot.dict -max_len=4096 -runs=1000000 /tmp/corpus fuzz/corpus/snapshot_reader
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build-fuzz}
runs=${2:-}

"$root/scripts/install-deps.sh" clang-16 libclang-rt-16-dev
"$root/scripts/install-deps.sh"

targets=(snapshot_reader_fuzzer schedule_pipeline_fuzzer command_line_fuzzer)
# Executions per target in the smoke run, chosen so that the three together
# take about a minute on two cores: scheduling a snapshot costs far more
# than reading one or parsing a command line.
declare -A smoke_runs=([snapshot_reader_fuzzer]=150000 [schedule_pipeline_fuzzer]=15000
                       [command_line_fuzzer]=30000)
declare -A corpus=([snapshot_reader_fuzzer]=snapshot_reader
                   [schedule_pipeline_fuzzer]=schedule_pipeline
                   [command_line_fuzzer]=command_line)
declare -A options=([snapshot_reader_fuzzer]="-dict=$root/fuzz/snapshot.dict -max_len=4096"
                    [schedule_pipeline_fuzzer]="-dict=$root/fuzz/snapshot.dict -max_len=4096"
                    [command_line_fuzzer]="-max_len=512")

mkdir -p "$build_dir"
log=$build_dir/build.log
echo "Building the fuzz targets in $build_dir (log: $log)" >&2
if ! { cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_CXX_COMPILER=clang++-16 -DREPLAYKIT_FUZZ=ON -DREPLAYKIT_BENCHMARKS=OFF &&
       cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"; } > "$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "Build failed; the whole log is $log" >&2
  exit 1
fi

# New inputs go to a scratch folder, so the run leaves the seeds unchanged;
# crash inputs land in the build folder.
scratch_root=$(mktemp -d)
trap 'rm -rf "$scratch_root"' EXIT
for target in "${targets[@]}"; do
  scratch=$scratch_root/$target
  mkdir "$scratch"
  count=${runs:-${smoke_runs[$target]}}
  echo "Fuzzing $target for $count executions" >&2
  # shellcheck disable=SC2086
  if ! "$build_dir/fuzz/$target" ${options[$target]} -runs="$count" -seed=1 \
         -artifact_prefix="$build_dir/$target-" -print_final_stats=1 \
         "$scratch" "$root/fuzz/corpus/${corpus[$target]}" > "$build_dir/$target.log" 2>&1; then
    tail -n 40 "$build_dir/$target.log" >&2
    echo "$target failed; the whole log is $build_dir/$target.log" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|#[0-9]+ *DONE)' "$build_dir/$target.log" >&2 || true
done
echo "Fuzzing found nothing in ${#targets[@]} targets" >&2
