#!/usr/bin/env bash
# Pictures of the parameter-file screens in English and in Chinese: write all's confirmation
# after loading a file that changes three settings, and the compare window for the same file.
# Usage: scripts/param_file_screenshots.sh [OUTPUT_FOLDER] (default build/param-file-screenshots).
# BUILD_DIR picks the build folder.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=screens.sh
source "$(dirname "$0")/screens.sh"
screens_install param-file-screenshots "${1:-}"

screens_simulator

screens_display

# The n-th item of the File menu, by keyboard once the menu is open.
file_menu() {
  xdotool mousemove 18 11 click 1
  sleep 0.5
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
  sleep 1
}

for lang in 0 1; do
  printf '%d' "$lang" > Lang_type.txt
  rm -f KT9M_settings.kt9m
  ./KT9M > "app_$lang.log" 2>&1 &
  app=$!
  sleep "${SETTLE_SECONDS:-6}"
  # Save what was read (the dialog offers KT9M_settings.kt9m in bin), then change three settings
  # in the file as an engineer would for another site.
  file_menu 1
  xdotool key Return
  sleep 1
  sed -i -e 's/^0x001C\t5\t5\t/0x001C\t3\t3\t/' -e 's/^0x0006\t0\t0.0/0x0006\t-5\t-0.5/' \
         -e 's/^0x1702\t100\t100\t/0x1702\t20\t20\t/' KT9M_settings.kt9m
  file_menu 2
  xdotool type KT9M_settings.kt9m
  xdotool key Return
  sleep 1
  xdotool key F5
  sleep 1
  import -window root "$out/write_all_confirm_lang$lang.png"
  xdotool key Escape
  sleep 1
  file_menu 3
  xdotool type KT9M_settings.kt9m
  xdotool key Return
  sleep 3
  import -window root "$out/compare_lang$lang.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
done
echo "pictures in $out"
