#!/usr/bin/env bash
# Release builds and the Debian package: a GCC Release build of the programs, the package built from
# it with CPack and checked (contents, lintian, an unpacked copy whose launchers run for two users),
# and a Clang Release build of the programs. Warnings are errors throughout.
# Usage: scripts/package.sh [--system-install]
#   --system-install  also installs the package on this machine with apt-get (root only), runs
#                     kt9m --version and removes the package again.
# The package is left in build-release/kt9m_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh
jobs=$(nproc)
system_install=0
[ "${1:-}" = "--system-install" ] && system_install=1

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }
fail() { echo "package: $*" >&2; exit 1; }

step "GCC Release build"
# The tests ran in scripts/test.sh; the package holds only the programs.
cmake -S . -B build-release -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DKT9M_WERROR=ON -DKT9M_BUILD_TESTS=OFF
cmake --build build-release -j "$jobs"

step "Debian package"
rm -f build-release/kt9m_*.deb
(cd build-release && cpack -G DEB)
deb=$(ls build-release/kt9m_*.deb)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "kt9m_${version}_$(dpkg --print-architecture).deb" ] || fail "unexpected file name $deb"

step "Package contents"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/lib/kt9m/bin/KT9M ./usr/lib/kt9m/bin/KT9M_Scan ./usr/lib/kt9m/bin/KT9M_Sim \
            ./usr/lib/kt9m/bin/KT9M_RoleKey ./usr/lib/kt9m/bin/KT9M_Cli ./usr/lib/kt9m/bin/KT9M_Setup.ini ./usr/lib/kt9m/ui \
            ./usr/share/kt9m/ui/KT9M.uir ./usr/share/kt9m/ui/UART.uir ./etc/kt9m/KT9M_Setup.ini \
            ./usr/bin/kt9m ./usr/bin/kt9m-scan ./usr/bin/kt9m-sim ./usr/bin/kt9m-cli \
            ./usr/share/man/man1/kt9m-cli.1.gz ./usr/share/doc/kt9m/cli.md.gz \
            ./usr/share/applications/kt9m.desktop ./usr/share/applications/kt9m-scan.desktop \
            ./usr/share/icons/hicolor/scalable/apps/kt9m.svg ./usr/share/doc/kt9m/copyright; do
  grep -qxF "$path" <<<"$contents" || fail "$path is missing from $deb"
done
dpkg-deb -I "$deb" conffiles | grep -qxF /etc/kt9m/KT9M_Setup.ini || fail "the settings are not a conffile"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "no dependencies from the shared libraries"

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"

step "Unpacked into a scratch root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
for user in ann bob; do
  out=$(env -i PATH=/usr/bin:/bin HOME="$scratch/$user" "$scratch/root/usr/bin/kt9m" --version)
  [ "$out" = "KT9M $version" ] || fail "kt9m --version printed '$out'"
  [ -L "$scratch/$user/.local/share/kt9m/bin/KT9M" ] || fail "no working folder for $user"
done
env -i PATH=/usr/bin:/bin HOME="$scratch/ann" "$scratch/root/usr/bin/kt9m-scan" --version
# The command line needs neither a display nor Qt.
out=$(env -i PATH=/usr/bin:/bin HOME="$scratch/ann" "$scratch/root/usr/bin/kt9m-cli" --version)
[ "$out" = "KT9M_Cli $version" ] || fail "kt9m-cli --version printed '$out'"
needed=$(readelf -d "$scratch/root/usr/lib/kt9m/bin/KT9M_Cli")
if grep -q 'NEEDED.*libQt' <<<"$needed"; then fail "KT9M_Cli needs Qt"; fi
[ ! -e "$scratch/ann/.local/share/kt9m/bin/KT9M_Setup.ini" ] || fail "settings in a user's folder"

if [ "$system_install" = 1 ]; then
  step "Installed on this machine"
  [ "$(id -u)" -eq 0 ] || fail "--system-install needs root"
  if dpkg-query -W -f='${Status}' kt9m 2>/dev/null | grep -q 'install ok installed'; then
    fail "kt9m is already installed here; not replacing it"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "./$deb"
  status=0
  out=$(HOME="$scratch/system" kt9m --version) || status=$?
  apt-get purge -y -qq kt9m
  [ "$status" -eq 0 ] && [ "$out" = "KT9M $version" ] || fail "installed kt9m --version printed '$out'"
  [ ! -e /etc/kt9m ] || fail "/etc/kt9m left behind after purge"
fi

step "Clang Release build of the programs"
cmake -S . -B build-clang -G Ninja "${cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DKT9M_WERROR=ON \
  -DKT9M_BUILD_TESTS=OFF
cmake --build build-clang -j "$jobs" --target KT9M KT9M_Scan KT9M_Sim KT9M_RoleKey KT9M_Cli

step "done: $deb"
