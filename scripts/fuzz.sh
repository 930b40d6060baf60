#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for SECONDS (default 20), as
# many at once as there are cores.
#   bash scripts/fuzz.sh [SECONDS [BUILD_DIR]]
# A short run on the sanitized test build is part of scripts/test.sh; a long one is this script by
# hand, e.g. `bash scripts/fuzz.sh 1800`, in its own optimised build folder build-fuzz.
# Each target's corpus grows in BUILD_DIR/corpus/<target> (seeded from fuzz/corpus/<target>);
# a crash leaves its input in BUILD_DIR/crashes/ and ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
seconds=${1:-20}
build=${2:-build-fuzz}
jobs=$(nproc)

if [ "$build" = build-fuzz ]; then
  cmake -S . -B build-fuzz -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKT9M_FUZZ=ON
fi
[ -f "$build/CMakeCache.txt" ] && grep -q '^KT9M_FUZZ:BOOL=ON' "$build/CMakeCache.txt" ||
  { echo "fuzz: $build is not configured with -DKT9M_FUZZ=ON" >&2; exit 2; }
cmake --build "$build" -j "$jobs" --target kt9m_fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Absolute paths throughout: each target works in a folder of its own, so relative ones would
# no longer name the corpus once it has started.
root=$PWD
out=$root/$build
mkdir -p "$out/crashes"

run_one() {
  local target=$1 seeds=$2 corpus=$out/corpus/$1 extra=()
  mkdir -p "$corpus"
  # The shipped panel files are the best seeds the loader can have.
  if [ "$target" = fuzz_panel_loader ]; then extra=("$root/ui"); fi
  "$out/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/$target-" "$corpus" "$seeds" "${extra[@]}" 2> "$out/$target.log"
}

targets=()
pids=()
status=0
finish() {  # waits for the oldest run still going and reports it
  local target=${targets[0]} pid=${pids[0]}
  targets=("${targets[@]:1}") pids=("${pids[@]:1}")
  if wait "$pid"; then
    grep -E '^stat::number_of_executed_units' "$out/$target.log" | sed "s/^/fuzz: $target /" || true
  else
    echo "fuzz: $target FAILED, see $out/$target.log and $out/crashes/"
    tail -n 30 "$out/$target.log"
    status=1
  fi
}
for seeds in "$root"/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  [ "${#pids[@]}" -ge "$jobs" ] && finish
  echo "fuzz: $target for ${seconds}s"
  run_one "$target" "$seeds" &
  targets+=("$target") pids+=($!)
done
while [ "${#pids[@]}" -gt 0 ]; do finish; done
exit "$status"
