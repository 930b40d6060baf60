#!/usr/bin/env bash
# Builds the panel screenshot tools and shoots both programs' panels, English and Chinese, every
# tab page, on a virtual display. Usage: scripts/screenshots.sh [OUTPUT_FOLDER] (default
# build/screenshots). BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$build/screenshots}")

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kt9m_panel_shots kt9m_panel_shots_scan -j "$(nproc)"

# The programs find their panel files at ../ui/ from their working folder, as installed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/ui" "$out"
cp "$root"/ui/*.uir "$work/ui/"
cd "$work/bin"
status=0
for tool in kt9m_panel_shots kt9m_panel_shots_scan; do
  xvfb-run -a -s "-screen 0 1280x900x24" "$build/tools/$tool" "$out" || status=1
done
echo "screenshots in $out"
exit $status
