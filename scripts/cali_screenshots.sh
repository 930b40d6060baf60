#!/usr/bin/env bash
# Installs the programs into a temporary folder and works the calibration page of KT9M against the
# simulator on a virtual display, designer role, in English and in Chinese: ADC reading, a
# calibration write, a rejected input type, and the automatic Tr adjustment converging on 24.0.
# Usage: scripts/cali_screenshots.sh [OUTPUT_FOLDER] (default build/cali-screenshots).
# BUILD_DIR picks the build folder.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=screens.sh
source "$(dirname "$0")/screens.sh"
screens_install cali-screenshots "${1:-}"
echo "6 1 9 2 0 0 3 7" > designer.lic

screens_simulator

screens_display

# Types into the numeric input under the pointer and commits it with Enter.
type_at() {
  xdotool mousemove "$1" "$2" click --repeat 3 1
  xdotool key ctrl+a
  xdotool type -- "$3"
  xdotool key Return
}

# The Calibration tab sits further left in Chinese, whose tab captions are shorter.
tab_x=(418 355)
for lang in 0 1; do
  printf '%d' "$lang" > Lang_type.txt
  ./KT9M > "app_$lang.log" 2>&1 &
  app=$!
  sleep "${SETTLE_SECONDS:-6}"
  xdotool mousemove "${tab_x[$lang]}" 217 click 1
  sleep 1
  # Read ADC; the counts move with the simulated inputs.
  xdotool mousemove 100 273 click 1
  sleep 3
  import -window root "$out/cali_adc_lang$lang.png"
  # Type 1 low reference 12.5, then the L button of channel 1 (the simulator's type is 1).
  type_at 800 438 12.5
  sleep 0.5
  xdotool mousemove 589 327 click 1
  sleep 1.5
  # Input type 2 on channel 2 cannot be calibrated: the ring turns red and reading pauses.
  xdotool mousemove 237 361 click 1
  sleep 0.7
  xdotool mousemove 218 387 click 1
  sleep 1.5
  import -window root "$out/cali_write_lang$lang.png"
  # Automatic mode, ambient 24.0, adjust: Tr converges in a tick or two.
  xdotool mousemove 37 553 click 1
  sleep 0.5
  type_at 200 622 24.0
  sleep 0.3
  xdotool mousemove 370 553 click 1
  sleep 3
  import -window root "$out/cali_tr_lang$lang.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
done
cp Temper_around.txt "$out/Temper_around.txt"
echo "screenshots in $out"
