#!/usr/bin/env bash
# Builds everything and runs every test: once in a normal build (GCC), once under ASan + UBSan
# (clang); then a short run of each fuzz target, which the sanitized build holds as well.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
jobs=$(nproc)
# Most tests wait on a serial line, a child program or a time-out rather than compute, so several
# run per core.
test_jobs=$(( jobs * 4 > 8 ? jobs * 4 : 8 ))
export QT_QPA_PLATFORM=offscreen

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

# Line tables are all a failing test's backtrace needs; full debug information would cost a third
# of the compile.
step "normal build"
cmake -S . -B build -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DKT9M_WERROR=ON
cmake --build build -j "$jobs"
step "tests, normal build"
ctest --test-dir build --output-on-failure -j "$test_jobs"

# Leak reports from Qt's and fontconfig's process-lifetime caches are not ours; leaks of our
# own code show up under valgrind/heaptrack runs instead. The fuzz run below checks leaks.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "ASan + UBSan build with the fuzz targets"
cmake -S . -B build-asan -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_CXX_COMPILER=clang++ -DKT9M_FUZZ=ON -DKT9M_WERROR=ON
cmake --build build-asan -j "$jobs"
step "tests, ASan + UBSan build"
ctest --test-dir build-asan --output-on-failure -j "$test_jobs"

# A short fixed-time run of every fuzz target; scripts/fuzz.sh with more seconds is the long run.
step "fuzz"
bash scripts/fuzz.sh 20 build-asan
step "done"
