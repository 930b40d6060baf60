#!/usr/bin/env bash
# Builds, installs into ./install and starts the configurator. Without an instrument on a
# USB-serial adapter, the instrument simulator stands in on a pseudo-terminal as COM200. On a
# fresh installation KT9M finds no link settings file and starts KT9M_Scan, which lists the ports
# (the simulator's among them); START connects and hands over to KT9M.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
root=$PWD
cmake -S . -B build -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9M_WERROR=ON
cmake --build build -j "$(nproc)"
cmake --install build --prefix "$root/install" >/dev/null
cd "$root/install/bin"

sim_pid=""
if ! ls /dev/ttyUSB* /dev/ttyACM* >/dev/null 2>&1; then
  echo "run: no USB-serial instrument found; starting the simulator as COM200"
  ./KT9M_Sim --com 200 --map Com_Map.txt &
  sim_pid=$!
  trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null' EXIT
  # Wait until the simulator has written its port line.
  for _ in $(seq 50); do grep -q '^COM200' Com_Map.txt 2>/dev/null && break; sleep 0.1; done
fi

# KT9M and KT9M_Scan start each other and end themselves, so the session lasts while either of
# this installation's programs runs; only then may the simulator (and a virtual display) go.
programs_running() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    case "$(readlink "$exe" 2>/dev/null)" in
      "$PWD/KT9M" | "$PWD/KT9M_Scan") return 0 ;;
    esac
  done
  return 1
}
session="$(declare -f programs_running); ./KT9M; while programs_running; do sleep 1; done"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting a virtual one (screenshots: scripts/screenshots.sh)"
  # Not exec: the exit trap must still stop the simulator when the display goes away.
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c "$session"
else
  bash -c "$session"
fi
