#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build, once under ASan + UBSan; then a
# short run of each fuzz target (clang, ASan + UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9M_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# Leak reports from Qt's and fontconfig's process-lifetime caches are not ours; leaks of our
# own code show up under valgrind/heaptrack runs instead.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DKT9M_SANITIZE=ON -DKT9M_WERROR=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# A short fixed-time run of every fuzz target; scripts/fuzz.sh with more seconds is the long run.
bash scripts/fuzz.sh 20
