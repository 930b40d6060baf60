#!/usr/bin/env bash
# Installs the programs into a temporary folder, starts KT9M against the moving simulator on a
# virtual display, runs the monitor for a while and opens Tools > Trend..., in English and in
# Chinese, saving a screenshot of the whole screen for each (KT9M_trend_lang0.png, ..._lang1.png).
# Usage: scripts/trend_screenshots.sh [OUTPUT_FOLDER] (default build/app-screenshots).
# BUILD_DIR picks the build folder; MONITOR_SECONDS how long the monitor runs first (default 30).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=screens.sh
source "$(dirname "$0")/screens.sh"
screens_install app-screenshots "${1:-}"

# Channel 3 reads OPEN: its trace shows no line at all, never 32767.
screens_simulator --open 3

screens_display

for lang in 0 1; do
  printf '%d' "$lang" > Lang_type.txt
  ./KT9M > "app_$lang.log" 2>&1 &
  app=$!
  # The start-up reads every setting (the set points among them) before the monitor starts.
  sleep "${SETTLE_SECONDS:-6}"
  xdotool key F3
  sleep "${MONITOR_SECONDS:-30}"
  # Tools > Trend..., the menu's third item; the menu sits further right in Chinese.
  tools_x=243
  [ "$lang" = 1 ] && tools_x=335
  xdotool mousemove "$tools_x" 11 click 1
  sleep 1
  import -window root "$out/KT9M_tools_menu_lang$lang.png"
  xdotool mousemove $((tools_x + 30)) "${TREND_ITEM_Y:-83}" click 1
  sleep 2
  import -window root "$out/KT9M_trend_lang$lang.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
done
echo "screenshots in $out"
