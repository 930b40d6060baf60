#!/usr/bin/env bash
# Builds, installs into ./install and starts the configurator. Without an instrument on a
# USB-serial adapter, the instrument simulator stands in on a pseudo-terminal as COM200.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT9M_WERROR=ON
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
  if [ ! -f KT9M_COMs.dat ]; then printf '200\t9600\t0\t8\t1\t1\n61\t05\n' > KT9M_COMs.dat; fi
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting a virtual one (screenshots: scripts/screenshots.sh)"
  exec xvfb-run -a -s "-screen 0 1280x900x24" ./KT9M
fi
./KT9M
