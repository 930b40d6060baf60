#!/usr/bin/env bash
# Pictures of Tools > "Provision instruments..." at 1366x768: the confirmation with each
# instrument's count, and the summary, over a simulated line with instruments at IDs 1, 2 and 7
# (ID 2 clamps the I2C interval, so it ends "1 not kept").
# Usage: scripts/provision_screenshots.sh [OUTPUT_FOLDER] (default build/provision-screenshots).
# BUILD_DIR picks the build folder.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=screens.sh
source "$(dirname "$0")/screens.sh"
screens_install provision-screenshots "${1:-}"

screens_simulator --ids 1,2,7 --firmware 7:6 --clamp 2:0x1702=50..200

SCREEN_SIZE=1366x768 screens_display

# The n-th item of a menu of the menu bar at x, by keyboard once the menu is open.
menu_item() {
  xdotool mousemove "$1" 11 click 1
  sleep 0.5
  for _ in $(seq "$2"); do xdotool key Down; done
  xdotool key Return
  sleep 1
}
tools_x=${TOOLS_X:-243}

printf '0' > Lang_type.txt
./KT9M > app.log 2>&1 &
app=$!
sleep "${SETTLE_SECONDS:-6}"
# The site's file: what was read, with three settings changed.
menu_item 18 1
xdotool key Return
sleep 1
sed -i -e 's/^0x001C\t5\t5\t/0x001C\t3\t3\t/' -e 's/^0x0006\t0\t0.0/0x0006\t-5\t-0.5/' \
       -e 's/^0x1702\t100\t100\t/0x1702\t20\t20\t/' KT9M_settings.kt9m
# The survey of the line, IDs 1 to 10.
menu_item "$tools_x" 4
# IDs 1 to 10 only, so the survey takes a moment.
xdotool mousemove 155 41 click --repeat 3 1
xdotool type 10
xdotool key Tab
xdotool mousemove 288 41 click 1
sleep "${SURVEY_SECONDS:-4}"
xdotool mousemove 731 530 click 1
sleep 1
# Tools > "Provision instruments...": the file, then Provision...
menu_item "$tools_x" 5
xdotool mousemove 97 27 click 1
sleep 1
xdotool type KT9M_settings.kt9m
xdotool key Return
sleep 1
xdotool mousemove 97 277 click 1
sleep "${READ_SECONDS:-10}"
import -window root "$out/provision_confirm.png"
xdotool key Return
sleep "${RUN_SECONDS:-45}"
import -window root "$out/provision_summary.png"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""
echo "pictures in $out"
