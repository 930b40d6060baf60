#!/usr/bin/env bash
# Installs every Debian package that the build, the programs and the tests need.
# Idempotent: packages already present are left alone. Runs as root (or through sudo).
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang pkg-config ccache
  libgtest-dev libgmock-dev
  qt6-base-dev libgl-dev qt6-charts-dev libqt6opengl6-dev
  nlohmann-json3-dev libssl-dev libinih-dev
  # programs: fonts with CJK glyphs, the desktop file browser opener
  fonts-noto-cjk fonts-dejavu-core xdg-utils
  # tests: real peers, a virtual display, screenshots
  python3 python3-pymodbus python3-serial python3-serial-asyncio mbpoll socat ser2net poppler-utils
  xvfb xauth x11-apps imagemagick xdotool
  # the Debian package: dependencies from shared libraries, its checks
  dpkg-dev lintian
  # fuzzing: libFuzzer targets built with clang
  clang libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
