#!/usr/bin/env bash
# Installs the programs into a temporary folder, starts KT9M against a simulated line of three
# instruments (IDs 1, 2 and 7; ID 2 another kind) on a 1366x768 virtual display, opens Tools >
# "Instruments on this line...", surveys IDs 1 to 247 and saves a screenshot of the whole screen
# with the results, in English and in Chinese (KT9M_survey_lang0.png, ..._lang1.png).
# Usage: scripts/survey_screenshots.sh [OUTPUT_FOLDER] (default build/app-screenshots).
# BUILD_DIR picks the build folder.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=screens.sh
source "$(dirname "$0")/screens.sh"
screens_install app-screenshots "${1:-}"

screens_simulator --ids 1,2,7 --hardware 2:0x62 --firmware 7:9

SCREEN_SIZE=${SCREEN_SIZE:-1366x768} screens_display

# The window's own control positions: Start at (228, 26), 120 x 30.
click_in_window() {
  local name=$1 x=$2 y=$3 id geometry wx wy
  id=$(xdotool search --name "^$name\$" | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  wx=$X
  wy=$Y
  xdotool mousemove $((wx + x)) $((wy + y)) click 1
}

for lang in 0 1; do
  printf '%d' "$lang" > Lang_type.txt
  ./KT9M > "app_$lang.log" 2>&1 &
  app=$!
  sleep "${SETTLE_SECONDS:-6}"
  # Tools, then its fourth item; the menu sits further right in Chinese.
  tools_x=243
  [ "$lang" = 1 ] && tools_x=335
  xdotool mousemove "$tools_x" 11 click 1
  sleep 1
  xdotool mousemove $((tools_x + 30)) "${SURVEY_ITEM_Y:-107}" click 1
  sleep 2
  title="Instruments on this line"
  [ "$lang" = 1 ] && title="此線路上的儀表"
  click_in_window "$title" 288 41
  sleep "${SURVEY_SECONDS:-12}"
  # The KT9M at ID 7: its row selected, so "Use this instrument" shows as it can act.
  click_in_window "$title" 60 $((138 + 24 + 3 * 30 - 15))
  sleep 1
  import -window root "$out/KT9M_survey_lang$lang.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
done
echo "screenshots in $out"
