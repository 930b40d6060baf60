#!/usr/bin/env bash
# The first run of an installation against the simulator, on a virtual display, with screenshots:
# KT9M without a link settings file starts KT9M_Scan, which lists the simulator's port; F5
# identifies the instrument and hands over to KT9M, which reads all. Then the scanner in Chinese,
# and a designer's automatic search for an instrument at 19200 bit/s, device ID 7.
# Usage: scripts/first_run.sh [OUTPUT_FOLDER] (default build/first-run). BUILD_DIR picks the build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$build/first-run}")
mkdir -p "$out"

prefix=$(mktemp -d)
sim=""
xvfb=""
# Our programs are found by their executable's path, never by name.
pids_of() {
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    if [ "$(readlink "$exe" 2>/dev/null)" = "$prefix/bin/$1" ]; then
      pid=${exe#/proc/}
      echo "${pid%/exe}"
    fi
  done
}
stop_programs() {
  local pid
  for pid in $(pids_of KT9M) $(pids_of KT9M_Scan); do kill "$pid" 2>/dev/null || true; done
}
cleanup() {
  stop_programs
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
fail() {
  echo "first_run: $*" >&2
  exit 1
}
# Waits (bounded) until a window with this exact title exists; prints its id.
wait_window() {
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window \"$1\""
  echo "$id"
}
start_sim() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null || true
  rm -f Com_Map.txt
  ./KT9M_Sim --com 200 --map Com_Map.txt --quiet "$@" > sim.log 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q '^COM200' Com_Map.txt 2>/dev/null && break; sleep 0.1; done
}

cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$prefix/bin"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1100x820x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# 1. The first run: no link settings file.
start_sim
rm -f KT9M_COMs.dat Lang_type.txt Com_Stat_Used.txt
./KT9M > kt9m_first.log 2>&1 &
popup=$(wait_window KT9M)
sleep 1
import -window root "$out/1_kt9m_no_link_file.png"
xdotool windowfocus --sync "$popup" key Return
scan=$(wait_window KT9M_Scan)
sleep 2
import -window root "$out/2_scanner_en.png"
cp All_DEV.txt ALL_COM.txt Com_Num.txt "$out/" 2>/dev/null || true
xdotool windowfocus --sync "$scan" key F5
main=$(wait_window KT9M)
sleep "${SETTLE_SECONDS:-6}"
import -window root "$out/3_kt9m_after_hand_over.png"
[ -f KT9M_COMs.dat ] || fail "no KT9M_COMs.dat after the hand-over"
cp KT9M_COMs.dat R_KT9M_Mcode_info.txt "$out/"
[ -n "$(pids_of KT9M_Scan)" ] && fail "the scanner still runs after the hand-over"
: "$main"
stop_programs

# 2. The scanner in Chinese.
printf '1' > Lang_type.txt
./KT9M_Scan > scan_zh.log 2>&1 &
wait_window KT9M_Scan > /dev/null
sleep 2
import -window root "$out/4_scanner_zh.png"
stop_programs
printf '0' > Lang_type.txt

# 3. A designer searches for an instrument at 19200 bit/s 8N1, device ID 7.
start_sim --baud-code 1 --id 7
echo "6 1 9 2 0 0 3 7" > designer.lic
printf '1' > Scan_type_Used.txt
printf '200\n0\n0\n8\n1\n' > Com_Stat_Used.txt
rm -f KT9M_COMs.dat
./KT9M_Scan > scan_search.log 2>&1 &
scan=$(wait_window KT9M_Scan)
sleep 2
xdotool windowfocus --sync "$scan" key F5
sleep 1.5
import -window root "$out/5_search_running.png"
wait_window KT9M > /dev/null
sleep "${SETTLE_SECONDS:-6}"
import -window root "$out/6_kt9m_after_search.png"
[ -f KT9M_COMs.dat ] || fail "no KT9M_COMs.dat after the search"
cp KT9M_COMs.dat "$out/KT9M_COMs_after_search.dat"
grep -q "^200	19200	0	8	1	7" KT9M_COMs.dat || fail "the search wrote $(head -1 KT9M_COMs.dat)"
stop_programs
echo "first run: all steps passed; screenshots in $out"
