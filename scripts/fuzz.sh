#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for SECONDS (default 20).
# A short run is part of scripts/test.sh; a long one is this script by hand, e.g.
#   bash scripts/fuzz.sh 1800
# Each target's corpus grows in build-fuzz/corpus/<target> (seeded from fuzz/corpus/<target>);
# a crash leaves its input in build-fuzz/crashes/ and ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
seconds=${1:-20}
jobs=$(nproc)

cmake -S . -B build-fuzz -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKT9M_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target kt9m_fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Absolute paths throughout: each target works in a folder of its own, so relative ones would
# no longer name the corpus once it has started.
root=$PWD
mkdir -p build-fuzz/crashes
status=0
for seeds in "$root"/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  corpus=$root/build-fuzz/corpus/$target
  mkdir -p "$corpus"
  extra=()
  # The shipped panel files are the best seeds the loader can have.
  if [ "$target" = fuzz_panel_loader ]; then extra=("$root/ui"); fi
  echo "fuzz: $target for ${seconds}s"
  if ! "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$root/build-fuzz/crashes/$target-" "$corpus" "$seeds" "${extra[@]}" \
      2> "build-fuzz/$target.log"; then
    echo "fuzz: $target FAILED, see build-fuzz/$target.log and build-fuzz/crashes/"
    tail -n 30 "build-fuzz/$target.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units' "build-fuzz/$target.log" | sed "s/^/fuzz: $target /" || true
done
exit "$status"
