# shellcheck shell=bash
# Sourced by the screenshot scripts: installs the programs into a temporary folder and starts the
# simulator and a virtual display there. Everything started is stopped when the script exits.
# Sets root, build, out and prefix; the caller's working folder becomes the installed bin folder.

# screens_install DEFAULT_OUTPUT_SUBFOLDER [OUTPUT_FOLDER]
screens_install() {
  cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
  root=$PWD
  build=${BUILD_DIR:-$root/build}
  out=$(realpath -m "${2:-$build/$1}")
  mkdir -p "$out"
  prefix=$(mktemp -d)
  trap screens_cleanup EXIT
  cmake --install "$build" --prefix "$prefix" >/dev/null
  cd "$prefix/bin" || exit 1
}

screens_cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$prefix"
}

# screens_simulator [KT9M_Sim options...]: the simulator as COM200, and a link file for KT9M.
screens_simulator() {
  ./KT9M_Sim --com 200 --map Com_Map.txt "$@" --quiet > sim.log 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q '^COM200' Com_Map.txt 2>/dev/null && break; sleep 0.1; done
  printf '200\t9600\t0\t8\t1\t1\n61\t05\n' > KT9M_COMs.dat
}

screens_display() {
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 "${SCREEN_SIZE:-1100x820}x24" >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display QT_QPA_PLATFORM=xcb
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
