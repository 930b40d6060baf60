#!/usr/bin/env bash
# Installs the programs into a temporary folder, starts KT9M against the simulator on a virtual
# display in English and in Chinese, and saves a screenshot of the whole screen for each; then
# the scanner's panel. docs/screenshots/ keeps KT9M_monitor.png and KT9M_Scan.png for the README.
# Usage: scripts/app_screenshots.sh [OUTPUT_FOLDER] (default build/app-screenshots).
# BUILD_DIR picks the build folder; ROLE=designer|agent|user picks the role (default designer).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=screens.sh
source "$(dirname "$0")/screens.sh"
screens_install app-screenshots "${1:-}"
role=${ROLE:-designer}
case $role in
  designer) echo "6 1 9 2 0 0 3 7" > designer.lic ;;
  agent) echo "2 4 6 8 1 3 5 7" > agents.lic ;;
esac

# Channel 3 reports an open input, so the picture shows how "OPEN" looks.
screens_simulator --open 3

screens_display

for lang in 0 1; do
  printf '%d' "$lang" > Lang_type.txt
  ./KT9M > "app_$lang.log" 2>&1 &
  app=$!
  # The start-up reads every setting from the instrument before the picture is worth taking.
  sleep "${SETTLE_SECONDS:-6}"
  import -window root "$out/KT9M_lang$lang.png"
  if [ "$lang" = 0 ]; then
    # Switch PV recording on from the menu, start the monitor with F3, let it run a few ticks.
    xdotool mousemove 52 11 click 1
    sleep 1
    xdotool mousemove 80 35 click 1
    sleep 1
    xdotool key F3
    sleep "${MONITOR_SECONDS:-5}"
    import -window root "$out/KT9M_monitor.png"
    # Stop the monitor, write every setting back with F5 (62 writes, about 7 s), then show the
    # second page.
    xdotool key F3
    sleep 1
    xdotool key F5
    sleep 1
    xdotool key Return  # the confirmation: Enter writes
    sleep "${WRITE_ALL_SECONDS:-10}"
    import -window root "$out/KT9M_write_all.png"
    xdotool mousemove 219 217 click 1
    sleep 1
    import -window root "$out/KT9M_page1.png"
    ls ../Record > "$out/records.txt" 2>&1 || true
    cat ../Record/* > "$out/pv_record.txt" 2>&1 || true
  fi
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
done

# The scanner's panel as a user opens it to look for the instrument (cropped to the window), in
# English like the README around it.
printf '0' > Lang_type.txt
./KT9M_Scan > scan.log 2>&1 &
app=$!
sleep "${SCAN_SETTLE_SECONDS:-3}"
import -window root -trim +repage "$out/KT9M_Scan.png"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""
echo "screenshots in $out"
